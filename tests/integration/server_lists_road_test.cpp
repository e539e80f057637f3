// The platform's servers end to end: what a login asks the simulated
// management server about them, a device command routed through the
// device-server lookup, and the clock exchange the server drives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_cms.h"

namespace {

using simplatform::SimCms;

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;

class ServerListsRoadTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, integration_test::LoadFixtureTree(cms));
    // Servers of the later simulations: nobody listens there yet.
    cms.SetServerList(4, {{"dms-1", "127.0.0.1:1|127.0.0.1:2"}});
    cms.SetServerList(16, {{"ads-1", "127.0.0.1:3"}});
    cms.SetServerList(11, {{"pes-1", "127.0.0.1:4"}});
    cms.SetDeviceServer("1001", "dms-1", "127.0.0.1:1");
    cms.SetFtpConfig(1, "ftp://127.0.0.1:5/alarm", "ftpuser", "ftppass");
    ASSERT_EQ(0, cms.Start());
    CreateInstance();
  }
  // The bodies of the client's requests of these operations, in order.
  std::vector<std::string> Bodies(std::vector<uint32_t> operations) {
    std::vector<std::string> out;
    for (const auto& r : cms.Requests()) {
      if (r.answer) continue;
      for (uint32_t op : operations) {
        if (r.operation == op) out.push_back(r.body);
      }
    }
    return out;
  }
  size_t Count(uint32_t operation) {
    size_t n = 0;
    for (const auto& r : cms.Requests()) n += !r.answer && r.operation == operation;
    return n;
  }
  int32_t Ptz(const char* camera) {
    QOVRAPtzDirectionInfo info{};
    std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", camera);
    info.command = 1;
    info.step = 3;
    return QOVRA_PtzDirection(handle, &info, kTimeoutMs);
  }
};

TEST_F(ServerListsRoadTest, LoginAsksTheServersInOrder) {
  ASSERT_EQ(QOVRA_OK, Login());
  ASSERT_TRUE(cms.WaitFor([&] { return Count(SimCms::kOpQueryFtpConfig) == 3; }, kTimeoutMs));
  EXPECT_EQ((std::vector<std::string>{"type=4", "type=12", "type=16", "type=11", "picType=1",
                                      "picType=2", "picType=3"}),
            Bodies({SimCms::kOpGetServerList, SimCms::kOpQueryFtpConfig}));
}

TEST_F(ServerListsRoadTest, DeviceCommandWithoutADeviceServerModuleIsAnsweredAtOnce) {
  ASSERT_EQ(QOVRA_OK, Login());
  // Nothing listens at the listed device server: the manager asks which
  // server serves the device, and its client, not logged in, answers 20
  // rather than letting the caller wait out its time-out.
  EXPECT_EQ(20, Ptz("1001$1$0$0"));
  EXPECT_EQ((std::vector<std::string>{"id=27&devid=1001&reserved=0"}),
            Bodies({SimCms::kOpGetDevDms}));
  // A device the management server does not know.
  EXPECT_EQ(20, Ptz("1009$1$0$0"));
  EXPECT_EQ(2u, Count(SimCms::kOpGetDevDms));

  // After a logout nothing is routed under the old user's sessions.
  ASSERT_EQ(QOVRA_OK, QOVRA_Logout(handle, kTimeoutMs));
  EXPECT_NE(QOVRA_OK, Ptz("1001$1$0$0"));
  EXPECT_EQ(2u, Count(SimCms::kOpGetDevDms));
  // Logged in again, the manager runs again for the new session.
  ASSERT_EQ(QOVRA_OK, Login());
  EXPECT_EQ(20, Ptz("1001$1$0$0"));
  EXPECT_EQ(3u, Count(SimCms::kOpGetDevDms));
}

TEST_F(ServerListsRoadTest, ClockExchangeIsDeclinedUnlessTheHostAllowedIt) {
  ASSERT_EQ(QOVRA_OK, Login());
  ASSERT_EQ(1, cms.PushSyncTime(1, 1700000000));
  std::string answer;
  ASSERT_TRUE(cms.WaitFor(
      [&] {
        for (const auto& r : cms.Requests()) {
          if (r.answer && r.operation == SimCms::kOpSyncTime) answer = r.body;
        }
        return !answer.empty();
      },
      kTimeoutMs));
  EXPECT_NE(std::string::npos, answer.find("<step>4</step>")) << answer;
}

TEST_F(ServerListsRoadTest, RecordListOfACamera) {
  cms.SetRecordList("1001$1", simplatform::SimWireRecord(100, 200) + simplatform::SimWireRecord(300, 400) +
                                  simplatform::SimWireRecord(500, 600));
  ASSERT_EQ(QOVRA_OK, Login());
  // The channel is looked up in the device tree the host loaded.
  int32_t length = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_LoadDGroupInfo(handle, &length, kTimeoutMs));
  QOVRARecordQuery query{};
  std::snprintf(query.camera_id, sizeof(query.camera_id), "%s", "1001$1$0$1");
  query.source = 1;
  query.begin_time = 0;
  query.end_time = 1000;
  int32_t count = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryRecord(handle, &query, &count, kTimeoutMs));
  ASSERT_EQ(3, count);
  QOVRARecordItem items[3] = {};
  QOVRARecordList list{};
  std::snprintf(list.camera_id, sizeof(list.camera_id), "%s", "1001$1$0$1");
  list.first = 0;
  list.count = 3;
  list.items = items;
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRecordInfo(handle, &list));
  ASSERT_EQ(3, list.returned);
  EXPECT_EQ(100, items[0].begin_time);
  EXPECT_EQ(600, items[2].end_time);
  // A camera outside the tree is refused before anything is sent.
  std::snprintf(query.camera_id, sizeof(query.camera_id), "%s", "1009$1$0$0");
  EXPECT_NE(QOVRA_OK, QOVRA_QueryRecord(handle, &query, &count, kTimeoutMs));
  EXPECT_EQ(1u, Count(SimCms::kOpQueryRecord));
}

}  // namespace
