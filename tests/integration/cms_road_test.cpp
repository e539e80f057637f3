// The first road end to end: a host drives the exported functions against
// the simulated management server on loopback. Login and its failures, the
// user id, heartbeats, the loss of the connection and the automatic
// re-login, logout, and the device tree loaded whole and layer by layer and
// read back through the group exports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_clock.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_cms.h"
#include "status_log.h"

namespace {

using simplatform::SimCms;
using simplatform::SimFault;
using simplatform::SimFaultRule;

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;

using integration_test::StatusLog;

class CmsRoadTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    StartCms();
    CreateInstance();
    ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRAStatusCallback(handle, &StatusLog::Record, &status));
  }

  int32_t Login(int32_t port, const char* user = "demo", const char* password = "demo",
                int32_t timeoutMs = kTimeoutMs) {
    return integration_test::LoginToSim(handle, port, timeoutMs, user, password);
  }
  bool Wait(const std::function<bool()>& done) { return cms.WaitFor(done, kTimeoutMs); }

  std::string TreeText() {
    int32_t length = 0;
    if (QOVRA_LoadDGroupInfo(handle, &length, kTimeoutMs) != QOVRA_OK || length <= 0) return "";
    std::string text(static_cast<size_t>(length), '\0');
    if (QOVRA_GetDGroupStr(handle, text.data(), length, kTimeoutMs) != QOVRA_OK) return "";
    return text;
  }

  StatusLog status;
};

TEST_F(CmsRoadTest, LoginGivesTheUserId) {
  int32_t userId = -1;
  EXPECT_EQ(QOVRA_ERR_NO_USER_ID, QOVRA_GetUserID(handle, &userId));
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  ASSERT_EQ(QOVRA_OK, QOVRA_GetUserID(handle, &userId));
  EXPECT_EQ(27, userId);
  ASSERT_EQ(1u, cms.Logins().size());
  EXPECT_EQ("demo", cms.Logins()[0].user);
  EXPECT_TRUE(cms.Logins()[0].accepted);
  // Logged in already: refused, and the session is left alone.
  EXPECT_EQ(QOVRA_ERR_SEND, Login(cms.Port()));
  EXPECT_EQ(1, cms.AcceptedConnections());
}

TEST_F(CmsRoadTest, LoginFailures) {
  EXPECT_EQ(1000000 + SimCms::kWrongCredentialsStatus, Login(cms.Port(), "demo", "wrong"));
  cms.SetLoginRefused(503);
  EXPECT_EQ(1000503, Login(cms.Port()));
  cms.SetLoginRefused(0);
  EXPECT_EQ(4, Login(SimCms::FreePort()));
  cms.AddFault({SimFault::kCloseBeforeAnswer, SimCms::kOpLogin, 1});
  EXPECT_EQ(4, Login(cms.Port()));
  cms.AddFault({SimFault::kStall, SimCms::kOpLogin, 1});
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, Login(cms.Port(), "demo", "demo", 300));
  int32_t userId = -1;
  EXPECT_EQ(QOVRA_ERR_NO_USER_ID, QOVRA_GetUserID(handle, &userId));
  // None of it leaves a re-login cycle behind.
  EXPECT_EQ(0u, status.Count(QOVRA_STATUS_CMS_CLOSED));
  // The server works again.
  EXPECT_EQ(QOVRA_OK, Login(cms.Port()));
}

// A port the address cannot carry is refused, not cut to its low 16 bits
// (65536 + p would reach the server on port p).
TEST_F(CmsRoadTest, LoginToAPortOutsideItsRangeIsRefused) {
  for (int32_t port : {0, -1, cms.Port() + 65536, cms.Port() - 65536, INT32_MIN}) {
    EXPECT_EQ(4, Login(port)) << port;
  }
  EXPECT_EQ(0, cms.AcceptedConnections());
  EXPECT_EQ(QOVRA_OK, Login(cms.Port()));
}

// A request the server never answers, still waiting when its user logs
// out, ends with the logout: after it no heartbeat watches the connection,
// so a wait without limit would never end.
TEST_F(CmsRoadTest, LogoutEndsTheRequestsStillWaiting) {
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  cms.AddFault({SimFault::kStall, SimCms::kOpGetOrgTree, 1});
  std::atomic<int32_t> loaded{-1};
  std::thread loader([&] {
    int32_t length = 0;
    loaded = QOVRA_LoadDGroupInfo(handle, &length, 3 * kTimeoutMs);
  });
  ASSERT_TRUE(Wait([&] {
    for (const auto& r : cms.Requests()) {
      if (!r.answer && r.operation == SimCms::kOpGetOrgTree) return true;
    }
    return false;
  }));
  EXPECT_EQ(QOVRA_OK, QOVRA_Logout(handle, kTimeoutMs));
  loader.join();
  EXPECT_EQ(4, loaded.load());
  // The next user's session works.
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  EXPECT_FALSE(TreeText().empty());
}

TEST_F(CmsRoadTest, HeartbeatsReachTheServer) {
  qovra_test::OffsetClock clock;
  simplatform::SimCmsAccount account = cms.Account();
  account.keep_alive = 30;
  cms.SetAccount(account);
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  clock.Advance(21000);
  ASSERT_TRUE(Wait([&] { return cms.Heartbeats().size() >= 1; }));
  EXPECT_EQ(27u, cms.Heartbeats()[0].id);
}

// The library's re-login period, and a wait long enough for several periods
// to come due on the timer thread, which looks at the clock once a second.
constexpr int64_t kReloginPeriodMs = 10000;
constexpr int32_t kNoReloginWaitMs = 3000;

TEST_F(CmsRoadTest, ServerCloseThenReloginThenLogoutEndsIt) {
  qovra_test::OffsetClock clock;
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  cms.CloseConnections();
  ASSERT_TRUE(Wait([&] { return status.Count(QOVRA_STATUS_CMS_CLOSED) == 1; }));
  clock.Advance(10000);
  ASSERT_TRUE(Wait([&] { return status.Count(QOVRA_STATUS_LOGIN) == 1; }));
  EXPECT_EQ(2u, cms.Logins().size());
  EXPECT_EQ(1, cms.LoggedInConnections());
  // The restored session serves the host as before.
  EXPECT_NE(std::string::npos, TreeText().find("Lobby encoder"));

  // After a logout a closed connection is no reason to log in again. A
  // load asked before the logout and left waiting is failed when the
  // library has handled the close, so the clock moves on only after that.
  cms.AddFault({SimFault::kStall, SimCms::kOpGetOrgTree, 1});
  const int32_t orgRequests = cms.RequestCount(SimCms::kOpGetOrgTree);
  int32_t loadResult = QOVRA_OK;
  std::thread load([&] {
    int32_t length = 0;
    loadResult = QOVRA_LoadDGroupInfo(handle, &length, kTimeoutMs);
  });
  const bool asked = Wait([&] { return cms.RequestCount(SimCms::kOpGetOrgTree) > orgRequests; });
  const int32_t loggedOut = QOVRA_Logout(handle, kTimeoutMs);
  cms.CloseConnections();
  load.join();
  ASSERT_TRUE(asked);
  ASSERT_EQ(QOVRA_OK, loggedOut);
  EXPECT_NE(QOVRA_OK, loadResult);
  EXPECT_NE(QOVRA_ERR_TIMEOUT, loadResult);
  clock.Advance(3 * kReloginPeriodMs);
  EXPECT_FALSE(cms.WaitFor([&] { return cms.Logins().size() > 2; }, kNoReloginWaitMs));
  EXPECT_EQ(1u, status.Count(QOVRA_STATUS_CMS_CLOSED));
}

// A logout while the connection is being regained ends the re-login cycle:
// answered "not logged in", and no login reaches the server any more, be
// the logout before the next attempt or while one waits for its answer.
TEST_F(CmsRoadTest, LogoutDuringReloginEndsTheCycle) {
  qovra_test::OffsetClock clock;
  for (const bool attemptInFlight : {false, true}) {
    SCOPED_TRACE(attemptInFlight ? "attempt in flight" : "between attempts");
    ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
    const int32_t loginsBefore = cms.RequestCount(SimCms::kOpLogin);
    const size_t closedBefore = status.Count(QOVRA_STATUS_CMS_CLOSED);
    cms.CloseConnections();
    ASSERT_TRUE(Wait([&] { return status.Count(QOVRA_STATUS_CMS_CLOSED) == closedBefore + 1; }));
    int32_t logins = loginsBefore;
    if (attemptInFlight) {
      cms.AddFault({SimFault::kStall, SimCms::kOpLogin, 1});
      clock.Advance(kReloginPeriodMs);
      ASSERT_TRUE(Wait([&] { return cms.RequestCount(SimCms::kOpLogin) == loginsBefore + 1; }));
      logins = loginsBefore + 1;
    }

    EXPECT_EQ(QOVRA_ERR_SEND, QOVRA_Logout(handle, kTimeoutMs));
    clock.Advance(3 * kReloginPeriodMs);
    EXPECT_FALSE(cms.WaitFor([&] { return cms.RequestCount(SimCms::kOpLogin) > logins; },
                             kNoReloginWaitMs));
    EXPECT_EQ(0u, status.Count(QOVRA_STATUS_LOGIN));
    int32_t userId = -1;
    EXPECT_EQ(QOVRA_ERR_NO_USER_ID, QOVRA_GetUserID(handle, &userId));
    // The host can still log in by hand; the next round starts logged out.
    ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
    ASSERT_EQ(QOVRA_OK, QOVRA_Logout(handle, kTimeoutMs));
  }
}

TEST_F(CmsRoadTest, WholeTreeReadThroughTheGroupExports) {
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  const std::string tree = TreeText();
  ASSERT_FALSE(tree.empty());
  EXPECT_NE(std::string::npos, tree.find("North Campus"));
  EXPECT_NE(std::string::npos, tree.find("Lobby encoder"));
  EXPECT_NE(std::string::npos, tree.find("1001$1$0$1"));

  QOVRAGroupCount count{};
  std::snprintf(count.coding, sizeof(count.coding), "%s", "001001");
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupCount(handle, &count));
  EXPECT_EQ(1, count.sub_dep_count);
  EXPECT_EQ(2, count.device_count);

  std::vector<QOVRADepInfo> deps(static_cast<size_t>(count.sub_dep_count));
  std::vector<QOVRADeviceInfo> devices(static_cast<size_t>(count.device_count));
  QOVRAGroupInfo info{};
  std::snprintf(info.coding, sizeof(info.coding), "%s", "001001");
  info.sub_dep_count = count.sub_dep_count;
  info.deps = deps.data();
  info.device_count = count.device_count;
  info.devices = devices.data();
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupInfo(handle, &info));
  EXPECT_STREQ("001001001", deps[0].coding);
  EXPECT_STREQ("Gate House", deps[0].name);
  EXPECT_STREQ("1001", devices[0].id);
  EXPECT_STREQ("Lobby encoder", devices[0].name);
  EXPECT_STREQ("10.20.0.11", devices[0].ip);
  EXPECT_EQ(8000, devices[0].port);
  EXPECT_STREQ("1002", devices[1].id);

  std::vector<QOVRAChannelInfo> channels(8);
  QOVRAChannelsInfo channelInfo{};
  std::snprintf(channelInfo.device_id, sizeof(channelInfo.device_id), "%s", "1001");
  channelInfo.count = static_cast<int32_t>(channels.size());
  channelInfo.channels = channels.data();
  ASSERT_EQ(QOVRA_OK, QOVRA_GetChannelInfo(handle, &channelInfo));
  bool lobbyEast = false;
  for (int32_t i = 0; i < channelInfo.count && i < 8; ++i) {
    lobbyEast |= std::strcmp(channels[static_cast<size_t>(i)].id, "1001$1$0$0") == 0 &&
                 std::strcmp(channels[static_cast<size_t>(i)].name, "Lobby east") == 0;
  }
  EXPECT_TRUE(lobbyEast);
}

TEST_F(CmsRoadTest, LayeredLoadExtendsTheTree) {
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  QOVRAGroupRequest request{};
  std::snprintf(request.coding, sizeof(request.coding), "%s", "001");
  request.level = 1;
  int32_t length = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_LoadDGroupInfoLayered(handle, &request, &length, kTimeoutMs));
  QOVRAGroupCount count{};
  std::snprintf(count.coding, sizeof(count.coding), "%s", "001");
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupCount(handle, &count));
  EXPECT_EQ(2, count.sub_dep_count);

  std::snprintf(request.coding, sizeof(request.coding), "%s", "001002");
  ASSERT_EQ(QOVRA_OK, QOVRA_LoadDGroupInfoLayered(handle, &request, &length, kTimeoutMs));
  std::snprintf(count.coding, sizeof(count.coding), "%s", "001002");
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupCount(handle, &count));
  EXPECT_EQ(2, count.device_count);
  std::vector<QOVRADeviceInfo> devices(2);
  QOVRAGroupInfo info{};
  std::snprintf(info.coding, sizeof(info.coding), "%s", "001002");
  info.device_count = 2;
  info.devices = devices.data();
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupInfo(handle, &info));
  EXPECT_STREQ("1004", devices[0].id);
  EXPECT_STRNE("", devices[0].name);
  // Both requests asked for one level below their department.
  EXPECT_EQ(2, cms.RequestCount(SimCms::kOpGetOrgTree));
}

// What the host's device-change callback saw: type, then the three texts.
struct ChangeLog {
  std::mutex lock;
  std::vector<std::vector<std::string>> changes;

  static void QOVRA_CALL Record(int32_t, int32_t type, const char* a, const char* b, const char* c,
                                void* user) {
    auto* log = static_cast<ChangeLog*>(user);
    std::lock_guard<std::mutex> guard(log->lock);
    log->changes.push_back({std::to_string(type), a ? a : "", b ? b : "", c ? c : ""});
  }
  size_t Size() {
    std::lock_guard<std::mutex> guard(lock);
    return changes.size();
  }
  std::vector<std::string> At(size_t i) {
    std::lock_guard<std::mutex> guard(lock);
    return changes.at(i);
  }
};

TEST_F(CmsRoadTest, PushedTreeChangesReachTheTreeWhileTheHostReads) {
  ChangeLog changes;
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRADeviceChangeCallback(handle, &ChangeLog::Record, &changes));
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  ASSERT_FALSE(TreeText().empty());

  // The host keeps reading the tree while the server pushes.
  std::atomic<bool> stop{false};
  std::atomic<int32_t> reads{0};
  std::thread reader([&] {
    while (!stop) {
      QOVRAGroupCount count{};
      std::snprintf(count.coding, sizeof(count.coding), "%s", "001002");
      if (QOVRA_GetDGroupCount(handle, &count) == QOVRA_OK) ++reads;
    }
  });

  // A device added to a department: applied, fetched, then told to the host.
  ASSERT_EQ(1, cms.PushFunMessage(SimCms::kFunDeviceAdded, 0, 0, "1001$001002"));
  ASSERT_TRUE(Wait([&] { return changes.Size() >= 1; }));
  EXPECT_EQ((std::vector<std::string>{"1", "1001", "001002", ""}), changes.At(0));
  QOVRAGroupCount count{};
  std::snprintf(count.coding, sizeof(count.coding), "%s", "001002");
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupCount(handle, &count));
  EXPECT_EQ(3, count.device_count);
  EXPECT_GE(cms.RequestCount(SimCms::kOpGetDevTree), 2);

  // A tree fragment with a new department is merged as it comes.
  ASSERT_EQ(1, cms.PushTreeFragment(
                   "<Organization><Department coding=\"001\"><Department coding=\"001003\" "
                   "name=\"East Yard\"/></Department></Organization>"));
  std::snprintf(count.coding, sizeof(count.coding), "%s", "001");
  EXPECT_TRUE(Wait([&] {
    return QOVRA_GetDGroupCount(handle, &count) == QOVRA_OK && count.sub_dep_count == 3;
  }));
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
}

// A device-change callback that blocks until opened.
struct BlockingChangeHost {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  std::atomic<int32_t> calls{0};

  static void QOVRA_CALL Block(int32_t, int32_t, const char*, const char*, const char*,
                               void* user) {
    auto* host = static_cast<BlockingChangeHost*>(user);
    ++host->calls;
    std::unique_lock<std::mutex> guard(host->lock);
    host->opened.wait_for(guard, std::chrono::milliseconds(kTimeoutMs * 6),
                          [host] { return host->open; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> guard(lock);
      open = true;
    }
    opened.notify_all();
  }
};

// A host whose device-change callback blocks misses the notices the full
// delivery queue refuses (1024 records wait at most), but the library's own
// tree takes every change, the last one too.
TEST_F(CmsRoadTest, TreeTakesEveryChangeWhileABlockedHostMissesNotices) {
  BlockingChangeHost host;
  // The instance goes before the host it calls, however the test ends.
  struct DestroyFirst {
    BlockingChangeHost& host;
    int32_t& handle;
    ~DestroyFirst() {
      host.Open();
      if (handle > 0) QOVRA_Destroy(handle);
      handle = -1;
    }
  } destroyFirst{host, handle};
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRADeviceChangeCallback(handle, &BlockingChangeHost::Block, &host));
  ASSERT_EQ(QOVRA_OK, Login(cms.Port()));
  ASSERT_FALSE(TreeText().empty());
  QOVRAGroupCount count{};
  std::snprintf(count.coding, sizeof(count.coding), "%s", "001");
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupCount(handle, &count));
  ASSERT_EQ(2, count.sub_dep_count);

  // Removals of a department the tree does not have: each one a notice.
  ASSERT_EQ(1, cms.PushFunMessage(SimCms::kFunDepartmentRemoved, 0, 0, "999"));
  ASSERT_TRUE(Wait([&] { return host.calls.load() == 1; }));
  constexpr int kFlood = 1100;
  for (int i = 0; i < kFlood; ++i) cms.PushFunMessage(SimCms::kFunDepartmentRemoved, 0, 0, "999");
  ASSERT_EQ(1, cms.PushFunMessage(SimCms::kFunDepartmentRemoved, 0, 0, "001002"));

  EXPECT_TRUE(Wait([&] {
    return QOVRA_GetDGroupCount(handle, &count) == QOVRA_OK && count.sub_dep_count == 1;
  }));
  // The management-server module changes the tree before the callback
  // module has offered every notice to the delivery queue. A device removal
  // goes the same way behind them, and the callback module takes the device
  // out of the tree itself: once it is gone, every notice has been offered.
  QOVRAGroupCount north{};
  std::snprintf(north.coding, sizeof(north.coding), "%s", "001001");
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupCount(handle, &north));
  ASSERT_EQ(2, north.device_count);
  ASSERT_EQ(1, cms.PushFunMessage(SimCms::kFunDeviceRemoved, 0, 0, "1001$001001"));
  EXPECT_TRUE(Wait([&] {
    return QOVRA_GetDGroupCount(handle, &north) == QOVRA_OK && north.device_count == 1;
  }));
  EXPECT_EQ(1, host.calls.load());  // still held in its first call
  host.Open();
  // What the queue took reaches the host; the rest was refused.
  EXPECT_TRUE(Wait([&] { return host.calls.load() >= 1 + 1024; }));
  EXPECT_LT(host.calls.load(), 1 + kFlood + 1 + 1);
}

}  // namespace
