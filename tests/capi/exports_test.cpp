// The exported functions as a host calls them: argument and handle checks,
// blocking waits answered by test modules, callbacks on the delivery
// thread, several instances, many threads, and create/destroy cycles.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capi/c_host.h"
#include "capi/instance_map.h"
#include "capi/test_platform.h"
#include "capi/test_support.h"
#include "core/alarm_msgs.h"
#include "core/general_msgs.h"
#include "core/playback_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "qovra/qovra.h"

namespace {

using capi_test::Reply;
using capi_test::SetText;
using capi_test::TestModule;
using capi_test::TestPlatform;
using capi_test::WaitUntil;
using namespace Qovra;

constexpr int32_t kLongMs = 10000;
constexpr int32_t kNeverCreated = 0x7FFF0000;

// ---- checks that need no instance ----

TEST(Exports, ChecksBeforeTheHandleIsLookedUp) {
  int32_t out = 0;
  char buffer[8];
  QOVRAAlarmList list{};
  QOVRAGroupRequest request{};
  QOVRARealStreamInfo real{};
  QOVRARecordQuery query{};
  QOVRAFileStreamInfo file{};
  QOVRATimeStreamInfo time{};
  QOVRAAlarmQuery alarmQuery{};
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t expected;
  } cases[] = {
      {"Login null", [] { return QOVRA_Login(kNeverCreated, nullptr, 0); }, QOVRA_ERR_PARAM},
      {"Logout", [] { return QOVRA_Logout(kNeverCreated, 0); }, QOVRA_ERR_NO_HANDLE},
      // Out-pointers are the instance's to check: the handle comes first.
      {"Load out null", [] { return QOVRA_LoadDGroupInfo(kNeverCreated, nullptr, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"Layered out null",
       [&] { return QOVRA_LoadDGroupInfoLayered(kNeverCreated, &request, nullptr, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"Real out null",
       [&] { return QOVRA_GetRealStream(kNeverCreated, nullptr, &real, nullptr, nullptr, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"Query out null", [&] { return QOVRA_QueryRecord(kNeverCreated, &query, nullptr, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"ByFile out null", [&] { return QOVRA_GetRecordStreamByFile(kNeverCreated, nullptr, &file,
                                                                   nullptr, nullptr, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"ByTime out null", [&] { return QOVRA_GetRecordStreamByTime(kNeverCreated, nullptr, &time,
                                                                   nullptr, nullptr, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"AlarmCount out null",
       [&] { return QOVRA_QueryAlarmCount(kNeverCreated, &alarmQuery, nullptr, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"Layered null", [&] { return QOVRA_LoadDGroupInfoLayered(kNeverCreated, nullptr, &out, 0); },
       QOVRA_ERR_PARAM},
      {"Str length 0", [&] { return QOVRA_GetDGroupStr(kNeverCreated, buffer, 0, 0); },
       QOVRA_ERR_PARAM},
      {"Str null", [] { return QOVRA_GetDGroupStr(kNeverCreated, nullptr, 8, 0); },
       QOVRA_ERR_PARAM},
      {"Str", [&] { return QOVRA_GetDGroupStr(kNeverCreated, buffer, 8, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"Count null", [] { return QOVRA_GetDGroupCount(kNeverCreated, nullptr); },
       QOVRA_ERR_NO_HANDLE},
      {"Real null", [&] { return QOVRA_GetRealStream(kNeverCreated, &out, nullptr, nullptr,
                                                     nullptr, 0); },
       QOVRA_ERR_PARAM},
      {"Query null", [&] { return QOVRA_QueryRecord(kNeverCreated, nullptr, &out, 0); },
       QOVRA_ERR_PARAM},
      {"RecordInfo null", [] { return QOVRA_GetRecordInfo(kNeverCreated, nullptr); },
       QOVRA_ERR_PARAM},
      {"ByFile null", [&] { return QOVRA_GetRecordStreamByFile(kNeverCreated, &out, nullptr,
                                                               nullptr, nullptr, 0); },
       QOVRA_ERR_PARAM},
      {"ByTime null", [&] { return QOVRA_GetRecordStreamByTime(kNeverCreated, &out, nullptr,
                                                               nullptr, nullptr, 0); },
       QOVRA_ERR_PARAM},
      {"Ptz null", [] { return QOVRA_PtzDirection(kNeverCreated, nullptr, 0); },
       QOVRA_ERR_PARAM},
      {"Sit null", [] { return QOVRA_PtzSit(kNeverCreated, nullptr, 0); }, QOVRA_ERR_PARAM},
      {"Light null", [] { return QOVRA_PtzLightControl(kNeverCreated, nullptr, 0); },
       QOVRA_ERR_PARAM},
      {"PrePoint null", [] { return QOVRA_QueryPrePoint(kNeverCreated, nullptr, 0); },
       QOVRA_ERR_NO_HANDLE},
      {"PrePointOp null", [] { return QOVRA_PtzPrePointOperation(kNeverCreated, nullptr, 0); },
       QOVRA_ERR_PARAM},
      {"Enable null", [] { return QOVRA_EnableAlarm(kNeverCreated, nullptr, 0); },
       QOVRA_ERR_PARAM},
      {"Disable", [] { return QOVRA_DisableAlarm(kNeverCreated, 0); }, QOVRA_ERR_NO_HANDLE},
      {"AlarmCount null", [&] { return QOVRA_QueryAlarmCount(kNeverCreated, nullptr, &out, 0); },
       QOVRA_ERR_PARAM},
      {"AlarmInfo null", [&] { return QOVRA_QueryAlarmInfo(kNeverCreated, nullptr, &list, 0, 0,
                                                           0); },
       QOVRA_ERR_PARAM},
      {"UserID null", [] { return QOVRA_GetUserID(kNeverCreated, nullptr); },
       QOVRA_ERR_NO_HANDLE},
      {"Destroy", [] { return QOVRA_Destroy(kNeverCreated); }, QOVRA_ERR_NO_HANDLE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.call()) << c.name;
}

TEST(Exports, CHostSeesUnknownHandles) {
  int32_t result = 0;
  EXPECT_EQ(0, QovraCHostUnknownHandle(kNeverCreated, &result)) << "result " << result;
}

TEST(Exports, CreateServesTypeOneOnly) {
  int32_t handle = -77;
  EXPECT_EQ(QOVRA_ERR_CREATE_TYPE, QOVRA_Create(2, &handle));
  EXPECT_EQ(QOVRA_ERR_CREATE_TYPE, QOVRA_Create(0, &handle));
  EXPECT_EQ(-77, handle);
  EXPECT_EQ(QOVRA_ERR_PARAM, QOVRA_Create(1, nullptr));
}

// ---- instances on test modules ----

// What a host callback saw.
struct CallbackProbe {
  int32_t handle = 0;
  std::atomic<int32_t> status{0};
  std::atomic<int32_t> nested{0};
};

class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &m_handle));
    m_cms = m_platform.Module(m_handle, kModuleCms);
    m_transit = m_platform.Module(m_handle, kModuleTransit);
    m_serverMgr = m_platform.Module(m_handle, kModuleServerMgr);
    ASSERT_NE(nullptr, m_cms);
    ASSERT_NE(nullptr, m_transit);
    ASSERT_NE(nullptr, m_serverMgr);
  }
  void TearDown() override { EXPECT_EQ(QOVRA_OK, QOVRA_Destroy(m_handle)); }

  // Answers cmd with result (after fill), from now on.
  static void Answer(TestModule* module, int32_t cmd, int32_t result = 0,
                     std::function<void(QOVRACBMessage&, int32_t)> fill = nullptr) {
    Reply reply;
    reply.result = result;
    reply.fill = std::move(fill);
    module->SetReply(cmd, reply);
  }
  static void Hold(TestModule* module, int32_t cmd) {
    Reply reply;
    reply.mode = Reply::kHold;
    module->SetReply(cmd, reply);
  }
  int32_t Login() {
    QOVRALoginInfo info{};
    SetText(info.ip, "127.0.0.1");
    info.port = 9000;
    SetText(info.user, "user");
    SetText(info.password, "secret");
    return QOVRA_Login(m_handle, &info, kLongMs);
  }
  void LoggedIn() {
    Answer(m_cms, kCmdLogin, 0, [](QOVRACBMessage& b, int32_t) {
      static_cast<LoginMsg&>(b).m_userId = 77;
    });
    ASSERT_EQ(QOVRA_OK, Login());
  }
  // A login answer nobody waits for (a re-login): it becomes the status
  // callback 1.
  void PostUnclaimedLogin() {
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdLogin);
    ASSERT_EQ(0, QOVRAMessage::Post(notice.Get(), m_platform.Entity(m_handle)->GetCallbackQueue(),
                                    nullptr, false));
  }
  // Sets fn as the status callback and makes it run once; false when it
  // did not.
  bool RunStatusCallback(QOVRAStatusCallback fn, CallbackProbe* probe) {
    if (QOVRA_SetQOVRAStatusCallback(m_handle, fn, probe) != QOVRA_OK) return false;
    PostUnclaimedLogin();
    return WaitUntil([&] { return probe->status.load() != 0; });
  }
  // The alarm-scheme document of the last enable sent.
  std::string LastAlarmDocument() {
    auto msg = m_serverMgr->LastRequest(kCmdSetAlarmEnable);
    return msg ? msg->GetBodyAs<SetAlarmEnableMsg>()->m_document.Text() : std::string();
  }
  // Loads a device tree into the instance's main model.
  void LoadTree(const std::string& xml) {
    std::string text = xml;
    ASSERT_EQ(0, m_platform.Entity(m_handle)->GetMainGroupParser()->GetImp()->ParseXml(
                     &text[0], text.size(), false));
  }

  TestPlatform m_platform;
  int32_t m_handle = -1;
  TestModule* m_cms = nullptr;
  TestModule* m_transit = nullptr;
  TestModule* m_serverMgr = nullptr;
};

TEST_F(Instance, NullOutPointersAreRefusedOnAKnownHandle) {
  QOVRAGroupRequest request{};
  SetText(request.coding, "001");
  QOVRARealStreamInfo real{};
  QOVRARecordQuery query{};
  QOVRAFileStreamInfo file{};
  QOVRATimeStreamInfo time{};
  QOVRAAlarmQuery alarmQuery{};
  const int32_t results[] = {
      QOVRA_LoadDGroupInfo(m_handle, nullptr, 0),
      QOVRA_LoadDGroupInfoLayered(m_handle, &request, nullptr, 0),
      QOVRA_GetRealStream(m_handle, nullptr, &real, nullptr, nullptr, 0),
      QOVRA_QueryRecord(m_handle, &query, nullptr, 0),
      QOVRA_GetRecordStreamByFile(m_handle, nullptr, &file, nullptr, nullptr, 0),
      QOVRA_GetRecordStreamByTime(m_handle, nullptr, &time, nullptr, nullptr, 0),
      QOVRA_QueryPrePoint(m_handle, nullptr, 0),
      QOVRA_QueryAlarmCount(m_handle, &alarmQuery, nullptr, 0),
      QOVRA_GetUserID(m_handle, nullptr),
  };
  for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i)
    EXPECT_EQ(QOVRA_ERR_PARAM, results[i]) << "call " << i;
}

TEST_F(Instance, LoginAnswersAndUserId) {
  int32_t userId = -1;
  EXPECT_EQ(QOVRA_ERR_NO_USER_ID, QOVRA_GetUserID(m_handle, &userId));
  // Without a reply the module does not serve the login.
  EXPECT_EQ(kReplyNotHandled, Login());
  Answer(m_cms, kCmdLogin, kReplyAlreadyLoggedIn);
  EXPECT_EQ(kReplyAlreadyLoggedIn, Login());
  Answer(m_cms, kCmdLogin, -4);
  EXPECT_EQ(QOVRA_ERR_SEND, Login());  // a negative answer
  LoggedIn();
  EXPECT_EQ(QOVRA_OK, QOVRA_GetUserID(m_handle, &userId));
  EXPECT_EQ(77, userId);
  auto body = m_cms->LastRequest(kCmdLogin);
  ASSERT_TRUE(body);
  EXPECT_STREQ("127.0.0.1", body->GetBodyAs<LoginMsg>()->m_serverIp);
  EXPECT_STREQ("secret", body->GetBodyAs<LoginMsg>()->m_password);
  // Logged in: the interface refuses a second login at once.
  EXPECT_EQ(QOVRA_ERR_SEND, Login());
  Answer(m_cms, kCmdLogout);
  EXPECT_EQ(QOVRA_OK, QOVRA_Logout(m_handle, kLongMs));
  EXPECT_EQ(QOVRA_ERR_NO_USER_ID, QOVRA_GetUserID(m_handle, &userId));
  // Logged out: the logout still reaches the management-server client,
  // whose answer (6, not logged in) reaches the host as the refusal 1011.
  Answer(m_cms, kCmdLogout, 6);
  EXPECT_EQ(QOVRA_ERR_SEND, QOVRA_Logout(m_handle, kLongMs));
  EXPECT_EQ(2u, m_cms->RequestCount(kCmdLogout));
}

void QOVRA_CALL RecordStatus(int32_t, int32_t status, void* user) {
  static_cast<CallbackProbe*>(user)->status = status;
}

// A request whose sending fails with an exception (memory ran out) still
// ends its caller's registration: later answers nobody waits for reach the
// host's status callback as before.
TEST_F(Instance, ASendThatThrowsLeavesStatusCallbacksWorking) {
  m_cms->ThrowOnNextPost();
  EXPECT_EQ(QOVRA_ERR_NO_MEMORY, Login());
  CallbackProbe probe;
  EXPECT_TRUE(RunStatusCallback(RecordStatus, &probe));
  EXPECT_EQ(QOVRA_STATUS_LOGIN, probe.status.load());
  LoggedIn();
}

TEST_F(Instance, TimeOuts) {
  Hold(m_cms, kCmdLogin);
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, [&] {
    QOVRALoginInfo info{};
    return QOVRA_Login(m_handle, &info, 0);
  }());
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, [&] {
    QOVRALoginInfo info{};
    return QOVRA_Login(m_handle, &info, 30);
  }());
  // -1 waits until the answer.
  std::atomic<int32_t> result{-100};
  std::thread caller([&] { result = Login(); });
  ASSERT_TRUE(m_cms->WaitForRequests(kCmdLogin, 3));
  m_cms->AnswerHeld(12);
  caller.join();
  EXPECT_EQ(12, result.load());
}

// A status callback that calls a blocking export from the delivery thread.

void QOVRA_CALL BlockingFromCallback(int32_t handle, int32_t status, void* user) {
  auto* probe = static_cast<CallbackProbe*>(user);
  probe->nested = QOVRA_Logout(handle, -1);
  probe->status = status;
}

TEST_F(Instance, StatusCallbackRunsOnTheDeliveryThreadAndMayNotBlock) {
  CallbackProbe probe;
  probe.handle = m_handle;
  EXPECT_EQ(QOVRA_ERR_PARAM, QOVRA_SetQOVRAStatusCallback(m_handle, nullptr, nullptr));
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRAStatusCallback(m_handle, BlockingFromCallback, &probe));
  m_cms->SetLoggedIn(true);
  PostUnclaimedLogin();
  ASSERT_TRUE(WaitUntil([&] { return probe.status.load() != 0; }));
  EXPECT_EQ(QOVRA_STATUS_LOGIN, probe.status.load());
  EXPECT_EQ(QOVRA_ERR_SEND, probe.nested.load());
  EXPECT_EQ(0u, m_cms->RequestCount(kCmdLogout));
}

void QOVRA_CALL DestroyFromCallback(int32_t handle, int32_t status, void* user) {
  auto* probe = static_cast<CallbackProbe*>(user);
  probe->nested = QOVRA_Destroy(handle);
  probe->status = status;
}

// A host callback that destroys its own instance is refused: the delivery
// thread it runs on cannot wait for its own end. The instance goes on.
TEST_F(Instance, DestroyFromItsOwnCallbackIsRefused) {
  CallbackProbe probe;
  ASSERT_TRUE(RunStatusCallback(DestroyFromCallback, &probe));
  EXPECT_EQ(QOVRA_ERR_SEND, probe.nested.load());
  LoggedIn();
}

TEST_F(Instance, DeviceChangesAndAlarmsReachTheHost) {
  struct Seen {
    std::mutex lock;
    std::vector<std::vector<std::string>> changes;
    std::string coding;
    std::atomic<int32_t> alarms{0};
  } seen;
  auto onChange = [](int32_t, int32_t type, const char* a, const char* b, const char* c,
                     void* user) {
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> guard(s->lock);
    s->changes.push_back({std::to_string(type), a, b, c});
  };
  auto onAlarm = [](const char*, int32_t, const char*, const char*, const char*,
                    const char* coding, const char*, int32_t, int32_t, int32_t, int64_t,
                    const uint8_t*, uint32_t, const uint8_t*, uint32_t, void* user) {
    auto* s = static_cast<Seen*>(user);
    {
      std::lock_guard<std::mutex> guard(s->lock);
      s->coding = coding;
    }
    ++s->alarms;
  };
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRADeviceChangeCallback(m_handle, onChange, &seen));
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRAAlarmCallback(m_handle, onAlarm, &seen));
  orb::DMessageQueue* callback = m_platform.Entity(m_handle)->GetCallbackQueue();
  auto postChange = [&](int32_t type, const char* text) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOrgChange);
    msg->GetBodyAs<OrgChangeMsg>()->m_changeType = type;
    SetText(msg->GetBodyAs<OrgChangeMsg>()->m_text, text);
    ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), callback, nullptr, false));
  };
  postChange(2, "a$b$c");
  postChange(7, "ignored");
  postChange(4, "whole");
  postChange(1, "x$y$z");
  orb::DRef<QOVRAMessage> alarm = QOVRAMessage::Create(kCmdADSReportAlarm);
  std::memset(alarm->GetBodyAs<ADSReportAlarmMsg>()->m_coding, 'k', 300);
  ASSERT_EQ(0, QOVRAMessage::Post(alarm.Get(), callback, nullptr, false));
  ASSERT_TRUE(WaitUntil([&] { return seen.alarms.load() == 1; }));
  std::lock_guard<std::mutex> guard(seen.lock);
  ASSERT_EQ(3u, seen.changes.size());
  EXPECT_EQ((std::vector<std::string>{"2", "a", "c", "b"}), seen.changes[0]);
  EXPECT_EQ((std::vector<std::string>{"4", "", "whole", ""}), seen.changes[1]);
  EXPECT_EQ((std::vector<std::string>{"1", "x", "y", ""}), seen.changes[2]);
  EXPECT_EQ(std::string(63, 'k'), seen.coding);
}

// A host callback that is slow while a server floods notices fills the
// delivery queue; answers to callers waiting meanwhile still reach them
// instead of being dropped with the notices.
TEST_F(Instance, AnswersReachTheirCallersWhileTheDeliveryQueueIsFull) {
  struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int32_t> entered{0};
  } gate;
  auto onChange = [](int32_t, int32_t, const char*, const char*, const char*, void* user) {
    auto* g = static_cast<Gate*>(user);
    ++g->entered;
    std::unique_lock<std::mutex> guard(g->lock);
    g->opened.wait(guard, [g] { return g->open; });
  };
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRADeviceChangeCallback(m_handle, onChange, &gate));
  orb::DMessageQueue* callback = m_platform.Entity(m_handle)->GetCallbackQueue();
  auto postNotices = [&](int count) {
    for (int i = 0; i < count; ++i) {
      orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOrgChange);
      msg->GetBodyAs<OrgChangeMsg>()->m_changeType = 1;
      ASSERT_EQ(0, QOVRAMessage::Post(msg.Get(), callback, nullptr, false));
    }
  };
  // More notices than the delivery queue lists, while its thread is held in
  // the first callback.
  postNotices(1100);
  ASSERT_TRUE(WaitUntil([&] { return gate.entered.load() == 1 && callback->GetQueueSize() == 0; }));
  // A post that raced the delivery thread's taking of the first notice may
  // have been refused a moment before a place came free; now that the thread
  // is held inside the callback, a few more fill the queue for certain.
  postNotices(8);
  Answer(m_cms, kCmdLogin, kReplyAlreadyLoggedIn);
  QOVRALoginInfo info{};
  EXPECT_EQ(kReplyAlreadyLoggedIn, QOVRA_Login(m_handle, &info, kLongMs));
  {
    std::lock_guard<std::mutex> guard(gate.lock);
    gate.open = true;
  }
  gate.opened.notify_all();
  // The notices that found room are still delivered.
  EXPECT_TRUE(WaitUntil([&] { return gate.entered.load() > 1; }));
  // The gate goes with this test: the delivery thread ends before it does.
  ASSERT_EQ(QOVRA_OK, QOVRA_Destroy(m_handle));
  ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &m_handle));
}

TEST_F(Instance, DestroyWakesAWaitingCaller) {
  Hold(m_cms, kCmdLogin);
  std::atomic<int32_t> result{-100};
  std::thread caller([&] { result = Login(); });
  ASSERT_TRUE(m_cms->WaitForRequests(kCmdLogin, 1));
  ASSERT_EQ(QOVRA_OK, QOVRA_Destroy(m_handle));
  caller.join();
  EXPECT_EQ(QOVRA_ERR_SEND, result.load());
  EXPECT_EQ(QOVRA_ERR_NO_HANDLE, QOVRA_Destroy(m_handle));
  // TearDown destroys a new one.
  ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &m_handle));
}

// Two host threads destroy one handle while others are blocked on it or
// keep calling it: one destroy does the work, every call ends, and nothing
// reaches the instance once it is gone.
TEST_F(Instance, DestroyFromTwoThreadsWhileOthersCall) {
  LoggedIn();
  Hold(m_serverMgr, kCmdQueryAlarmCount);
  constexpr int kCallers = 4;
  std::atomic<bool> unexpected{false};
  std::atomic<int32_t> unknown{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      // Until the handle is gone: a blocked query, then local reads.
      for (;;) {
        QOVRAAlarmQuery query{};
        SetText(query.channel_id, ("chan" + std::to_string(t)).c_str());
        int32_t count = 0;
        const int32_t r = QOVRA_QueryAlarmCount(m_handle, &query, &count, -1);
        int32_t id = 0;
        const int32_t u = QOVRA_GetUserID(m_handle, &id);
        const int32_t c = QOVRA_SetQOVRAStatusCallback(
            m_handle, [](int32_t, int32_t, void*) {}, nullptr);
        if (r == QOVRA_ERR_NO_HANDLE && u == QOVRA_ERR_NO_HANDLE && c == QOVRA_ERR_NO_HANDLE) {
          ++unknown;
          return;
        }
        if ((r != QOVRA_ERR_SEND && r != QOVRA_ERR_NO_HANDLE) ||
            (u != QOVRA_OK && u != QOVRA_ERR_NO_HANDLE) ||
            (c != QOVRA_OK && c != QOVRA_ERR_NO_HANDLE))
          unexpected = true;
      }
    });
  }
  ASSERT_TRUE(m_serverMgr->WaitForRequests(kCmdQueryAlarmCount, kCallers));
  std::atomic<int32_t> results[2] = {{-100}, {-100}};
  std::thread d1([&] { results[0] = QOVRA_Destroy(m_handle); });
  std::thread d2([&] { results[1] = QOVRA_Destroy(m_handle); });
  d1.join();
  d2.join();
  for (auto& th : callers) th.join();
  EXPECT_FALSE(unexpected.load());
  EXPECT_EQ(kCallers, unknown.load());
  const int32_t a = results[0].load();
  const int32_t b = results[1].load();
  EXPECT_TRUE((a == QOVRA_OK && b == QOVRA_ERR_NO_HANDLE) ||
              (a == QOVRA_ERR_NO_HANDLE && b == QOVRA_OK))
      << a << " " << b;
  // TearDown destroys a new one.
  ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &m_handle));
}

TEST_F(Instance, ManyThreadsOnOneInstance) {
  LoggedIn();
  Answer(m_serverMgr, kCmdQueryAlarmCount, 0, [](QOVRACBMessage& b, int32_t) {
    auto& q = static_cast<QueryAlarmCountMsg&>(b);
    q.m_count = static_cast<int32_t>(std::strlen(q.m_query.m_channelId));
  });
  constexpr int kThreads = 8;
  constexpr int kCalls = 40;
  std::atomic<int32_t> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        QOVRAAlarmQuery query{};
        const std::string channel(static_cast<size_t>(t + 1), 'c');
        SetText(query.channel_id, channel.c_str());
        int32_t count = -1;
        if (QOVRA_QueryAlarmCount(m_handle, &query, &count, kLongMs) == QOVRA_OK &&
            count == t + 1)
          ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(kThreads * kCalls, good.load());
}

TEST_F(Instance, InstancesSideBySide) {
  int32_t other = -1;
  ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &other));
  EXPECT_EQ(m_handle + 1, other);  // handles count up, one per instance
  TestModule* otherCms = m_platform.Module(other, kModuleCms);
  ASSERT_NE(nullptr, otherCms);
  ASSERT_NE(m_cms, otherCms);
  Answer(otherCms, kCmdLogin, kReplyAlreadyLoggedIn);
  QOVRALoginInfo info{};
  EXPECT_EQ(kReplyAlreadyLoggedIn, QOVRA_Login(other, &info, kLongMs));
  EXPECT_EQ(0u, m_cms->RequestCount(kCmdLogin));
  // The FTP module is shared by both and outlives the first one destroyed.
  TestModule* ftp = m_platform.Module(m_handle, kModuleFtp);
  ASSERT_NE(nullptr, ftp);
  EXPECT_EQ(ftp, m_platform.Module(other, kModuleFtp));
  EXPECT_EQ(QOVRA_OK, QOVRA_Destroy(other));
  EXPECT_EQ(ftp, m_platform.Module(m_handle, kModuleFtp));
  EXPECT_TRUE(ftp->IsRunning());
}

size_t ThreadCount() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// The thread sanitizer's runtime starts a helper thread of its own at a
// moment of its choosing, possibly during the cycles below; it never ends.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kRuntimeHelperThreads = 1;
#else
constexpr size_t kRuntimeHelperThreads = 0;
#endif

void CreateAndDestroy() {
  int32_t handle = -1;
  ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &handle));
  ASSERT_EQ(QOVRA_OK, QOVRA_Destroy(handle));
}

TEST(InstanceCycle, CreateAndDestroyLeaveNoThreadBehind) {
  TestPlatform platform;
  // One cycle first: a sanitizer runtime may start a helper thread of its own
  // at the process's first thread creation, which no destroy can end.
  CreateAndDestroy();
  const size_t before = ThreadCount();
  for (int i = 0; i < 20; ++i) CreateAndDestroy();
  // A thread left behind by every cycle would show twenty times over.
  EXPECT_LE(ThreadCount(), before + kRuntimeHelperThreads);
}

// Hosts create and destroy instances on several threads at once: the
// process-wide parts (start-up count, logger, FTP module, handle counter)
// are shared safely, every handle is distinct, and each instance serves
// its own caller.
TEST(InstanceCycle, CreateAndDestroyOnManyThreadsAtOnce) {
  TestPlatform platform;
  CreateAndDestroy();
  constexpr int kThreads = 6;
  constexpr int kCycles = 4;
  std::mutex lock;
  std::set<int32_t> handles;
  std::atomic<int32_t> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCycles; ++i) {
        int32_t handle = -1;
        if (QOVRA_Create(1, &handle) != QOVRA_OK) {
          ++failures;
          continue;
        }
        {
          std::lock_guard<std::mutex> guard(lock);
          if (!handles.insert(handle).second) ++failures;
        }
        // Nothing answers the login: the test module replies 50.
        QOVRALoginInfo info{};
        if (QOVRA_Login(handle, &info, kLongMs) != kReplyNotHandled) ++failures;
        if (QOVRA_Destroy(handle) != QOVRA_OK) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(static_cast<size_t>(kThreads * kCycles), handles.size());
  EXPECT_EQ(0, InstanceMap::Size());
}

// A host that ends without destroying its instances, with requests in
// flight, still exits cleanly: what the instances use stays valid while the
// process's static objects are torn down.
TEST(InstanceCycle, ExitWithInstancesLeftAlive) {
  // The child starts afresh rather than as a fork of a threaded process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestPlatform platform;
        for (int i = 0; i < 2; ++i) {
          int32_t handle = -1;
          if (QOVRA_Create(1, &handle) != QOVRA_OK) std::_Exit(3);
          QOVRALoginInfo info{};
          QOVRA_Login(handle, &info, 0);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A module that cannot start fails the create, the process-wide FTP module
// as much as the instance's own ones, and leaves no instance or thread.
TEST(InstanceCycle, CreateFailsWhenAModuleCannotStart) {
  TestPlatform platform;
  CreateAndDestroy();
  const size_t threads = ThreadCount();
  for (int32_t type : {kModuleCms, kModulePcs, kModuleTransit, kModuleFtp, kModuleServerMgr,
                       kModuleExtra}) {
    TestPlatform::FailStartOf(type);
    int32_t handle = -77;
    EXPECT_EQ(QOVRA_ERR_INIT, QOVRA_Create(1, &handle)) << "module type " << type;
    EXPECT_EQ(-77, handle) << "module type " << type;
  }
  TestPlatform::FailStartOf(-1);
  EXPECT_EQ(0, InstanceMap::Size());
  EXPECT_LE(ThreadCount(), threads + kRuntimeHelperThreads);
  // And a create that can start works again.
  CreateAndDestroy();
}

}  // namespace

namespace {

// ---- live video and playback ----

TEST_F(Instance, LiveStreamsOpenAndClose) {
  LoggedIn();
  QOVRARealStreamInfo info{};
  SetText(info.camera_id, "cam$1$0$1");
  info.stream_type = 1;
  int32_t id = -1;
  // A failed open posts a close for its sequence, not waited for.
  Answer(m_transit, kCmdOpenVideo, kReplyNoRtpPort);
  Answer(m_transit, kCmdCloseVideo);
  EXPECT_EQ(kReplyNoRtpPort, QOVRA_GetRealStream(m_handle, &id, &info, nullptr, nullptr, kLongMs));
  EXPECT_EQ(-1, id);
  ASSERT_TRUE(m_transit->WaitForRequests(kCmdCloseVideo, 1));
  const int32_t failedSeq = m_transit->LastRequest(kCmdOpenVideo)->GetBody()->m_seq;
  EXPECT_EQ(failedSeq, m_transit->LastRequest(kCmdCloseVideo)->GetBodyAs<CloseVideoExMsg>()
                           ->m_sessionId);

  Answer(m_transit, kCmdOpenVideo);
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRealStream(m_handle, &id, &info, nullptr, nullptr, kLongMs));
  EXPECT_EQ(m_transit->LastRequest(kCmdOpenVideo)->GetBody()->m_seq, id);  // the stream id
  int32_t second = -1;
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRealStream(m_handle, &second, &info, nullptr, nullptr, kLongMs));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(m_handle, id, kLongMs));
  EXPECT_EQ(kDeliveryClosing, m_transit->SessionState(kMediaSessionReal, id));
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, QOVRA_CloseRealStreamBySeq(m_handle, id, kLongMs));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamByCameraId(m_handle, "cam$1$0$1", kLongMs));
  // Nothing open any more.
  EXPECT_EQ(QOVRA_ERR_EMPTY, QOVRA_CloseRealStreamBySeq(m_handle, second, kLongMs));
  EXPECT_EQ(QOVRA_ERR_SEND, QOVRA_CloseRealStreamByCameraId(m_handle, "cam$1$0$1", kLongMs));
  EXPECT_EQ(QOVRA_ERR_PARAM, QOVRA_CloseRealStreamByCameraId(m_handle, nullptr, kLongMs));
}

TEST_F(Instance, CloseByCameraReportsAFailedClose) {
  LoggedIn();
  Answer(m_transit, kCmdOpenVideo);
  QOVRARealStreamInfo info{};
  SetText(info.camera_id, "cam");
  int32_t a = -1, b = -1;
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRealStream(m_handle, &a, &info, nullptr, nullptr, kLongMs));
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRealStream(m_handle, &b, &info, nullptr, nullptr, kLongMs));
  // The first close fails, the second succeeds: the failure is reported.
  Reply reply;
  reply.resultOf = [](int32_t nth) { return nth == 0 ? kReplySessionNotFound : 0; };
  m_transit->SetReply(kCmdCloseVideo, reply);
  EXPECT_EQ(kReplySessionNotFound, QOVRA_CloseRealStreamByCameraId(m_handle, "cam", kLongMs));
  EXPECT_EQ(2u, m_transit->RequestCount(kCmdCloseVideo));
}

TEST_F(Instance, PlaybackControls) {
  LoggedIn();
  QOVRATimeStreamInfo info{};
  SetText(info.camera_id, "cam");
  info.begin_time = 1000;
  info.end_time = 2000;
  int32_t id = -1;
  auto data = [](int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t, void*) {};
  EXPECT_EQ(QOVRA_ERR_PARAM, QOVRA_GetRecordStreamByTime(m_handle, &id, &info, nullptr, nullptr,
                                                         kLongMs));
  Answer(m_transit, kCmdStartPbByTime);
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRecordStreamByTime(m_handle, &id, &info, data, nullptr, kLongMs));
  auto start = m_transit->LastRequest(kCmdStartPbByTime)->GetBodyAs<StartPbByTimeExMsg>();
  EXPECT_EQ(1000, start->m_beginTime);
  EXPECT_EQ(2000, start->m_endTime);
  Answer(m_transit, kCmdSetSpeedPlayback);
  ASSERT_EQ(QOVRA_OK, QOVRA_SetRecordStreamSpeed(m_handle, id, 16, kLongMs));
  EXPECT_EQ(2.0f,
            m_transit->LastRequest(kCmdSetSpeedPlayback)->GetBodyAs<SetSpeedPlaybackMsg>()->m_speed);
  Answer(m_transit, kCmdPausePlayback);
  Answer(m_transit, kCmdResumePlayback);
  EXPECT_EQ(QOVRA_OK, QOVRA_PauseRecordStreamBySeq(m_handle, id, kLongMs));
  EXPECT_EQ(QOVRA_OK, QOVRA_ResumeRecordStreamBySeq(m_handle, id, kLongMs));
  EXPECT_EQ(1.0f,
            m_transit->LastRequest(kCmdResumePlayback)->GetBodyAs<ResumePlaybackMsg>()->m_speed);
  Answer(m_transit, kCmdStopPlayback);
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRecordStreamByCameraId(m_handle, "cam", kLongMs));
  EXPECT_EQ(id, m_transit->LastRequest(kCmdStopPlayback)->GetBodyAs<StopPlaybackExMsg>()->m_sessionId);
  // No playback left for the camera: nothing to stop, and that is success.
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRecordStreamByCameraId(m_handle, "cam", kLongMs));
}

// Answers record queries with pages of the given sizes, in order.
void RecordPages(TestModule* cms, std::vector<int32_t> sizes) {
  Reply reply;
  reply.fill = [sizes](QOVRACBMessage& body, int32_t nth) {
    auto& query = static_cast<QueryRecordMsg&>(body);
    const int32_t n = nth < static_cast<int32_t>(sizes.size()) ? sizes[nth] : 0;
    for (int32_t i = 0; i < n; ++i) {
      RecordFileInfo r;
      r.m_source = 2;
      r.m_beginTime = static_cast<uint32_t>(query.m_beginTime + i);
      r.m_endTime = static_cast<uint32_t>(query.m_beginTime + i + 1);
      std::snprintf(r.m_fileName, sizeof r.m_fileName, "file%d_%d", nth, i);
      r.m_storageServerId = 9;
      query.m_records.push_back(r);
    }
  };
  cms->SetReply(kCmdQueryRecord, reply);
}

TEST_F(Instance, RecordQueriesArePagedAndPlayedByFile) {
  LoggedIn();
  RecordPages(m_cms, {500, 300, 7});
  QOVRARecordQuery query{};
  SetText(query.camera_id, "cam");
  query.begin_time = 10000;
  query.end_time = 90000;
  int32_t count = -1;
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryRecord(m_handle, &query, &count, kLongMs));
  EXPECT_EQ(800, count);
  ASSERT_EQ(2u, m_cms->RequestCount(kCmdQueryRecord));
  // The second page begins where the first ended.
  EXPECT_EQ(10500, m_cms->LastRequest(kCmdQueryRecord)->GetBodyAs<QueryRecordMsg>()->m_beginTime);
  EXPECT_EQ(90000, m_cms->LastRequest(kCmdQueryRecord)->GetBodyAs<QueryRecordMsg>()->m_endTime);

  QOVRARecordItem items[3];
  QOVRARecordList list{};
  SetText(list.camera_id, "cam");
  list.first = 499;
  list.count = 3;
  list.items = items;
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRecordInfo(m_handle, &list));
  EXPECT_EQ(3, list.returned);
  EXPECT_EQ(499, items[0].index);
  EXPECT_EQ(10499, items[0].begin_time);
  EXPECT_EQ(10500, items[1].begin_time);  // first record of the second page
  EXPECT_EQ(2, items[1].source);

  // Play the record at index 500; one past the end and a missing camera fail
  // without sending anything.
  auto data = [](int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t, void*) {};
  QOVRAFileStreamInfo file{};
  SetText(file.camera_id, "cam");
  file.transport = 0;
  file.record_index = 800;
  int32_t id = -1;
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, QOVRA_GetRecordStreamByFile(m_handle, &id, &file, data, nullptr,
                                                             kLongMs));
  file.record_index = -1;
  EXPECT_EQ(QOVRA_ERR_PARAM, QOVRA_GetRecordStreamByFile(m_handle, &id, &file, data, nullptr,
                                                         kLongMs));
  SetText(file.camera_id, "other");
  file.record_index = 0;
  EXPECT_EQ(QOVRA_ERR_EMPTY, QOVRA_GetRecordStreamByFile(m_handle, &id, &file, data, nullptr,
                                                         kLongMs));
  EXPECT_EQ(0u, m_transit->RequestCount(kCmdStartPbByFile));
  SetText(file.camera_id, "cam");
  file.record_index = 500;
  Answer(m_transit, kCmdStartPbByFile);
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRecordStreamByFile(m_handle, &id, &file, data, nullptr, kLongMs));
  auto start = m_transit->LastRequest(kCmdStartPbByFile)->GetBodyAs<StartPbByFileExMsg>();
  EXPECT_STREQ("file1_0", start->m_fileName);
  EXPECT_EQ(9, start->m_storageServerId);
  EXPECT_EQ(0, start->m_transport);
  EXPECT_EQ(10500, start->m_beginTime);
  EXPECT_EQ(start->m_seq, id);

  // A new query drops the old list first: one short page.
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryRecord(m_handle, &query, &count, kLongMs));
  EXPECT_EQ(7, count);
}

TEST_F(Instance, AFailedPageEndsTheSeries) {
  LoggedIn();
  Reply reply;
  reply.fill = [](QOVRACBMessage& body, int32_t nth) {
    if (nth == 0) static_cast<QueryRecordMsg&>(body).m_records.resize(500);
  };
  reply.resultOf = [](int32_t nth) { return nth == 0 ? 0 : kReplyBadBody; };
  m_cms->SetReply(kCmdQueryRecord, reply);
  QOVRARecordQuery query{};
  SetText(query.camera_id, "cam");
  int32_t count = -1;
  // The second page fails: its answer wakes the caller of the first query.
  EXPECT_EQ(kReplyBadBody, QOVRA_QueryRecord(m_handle, &query, &count, kLongMs));
  EXPECT_EQ(-1, count);
}

// ---- PTZ ----

const char kPtzTree[] =
    "<Organization><Devices MaxDevID=\"10\">"
    "<Device id=\"dev\" status=\"1\"><UnitNodes type=\"1\" index=\"0\">"
    "<Channel id=\"dev$1$0$1\" name=\"ptz\" channelType=\"1\" rights=\"1000\"/>"
    "<Channel id=\"dev$1$0$2\" name=\"fixed\" channelType=\"1\" rights=\"1\"/>"
    "</UnitNodes></Device></Devices>"
    "<Department coding=\"001\" name=\"root\"><Device id=\"dev\"/></Department>"
    "</Organization>";

TEST_F(Instance, PtzCommandsCheckTheRightAndThePresetNumber) {
  LoadTree(kPtzTree);
  QOVRAPtzDirectionInfo direction{};
  SetText(direction.camera_id, "dev$1$0$1");
  direction.command = 3;
  // Not logged in: refused at once.
  EXPECT_EQ(QOVRA_ERR_SEND, QOVRA_PtzDirection(m_handle, &direction, -1));
  LoggedIn();
  Answer(m_serverMgr, kCmdPtzDirection);
  EXPECT_EQ(QOVRA_OK, QOVRA_PtzDirection(m_handle, &direction, kLongMs));
  // The channel without the PTZ right: the camera operations are refused
  // here, the plain direction move goes to the device server.
  SetText(direction.camera_id, "dev$1$0$2");
  Answer(m_serverMgr, kCmdPtzCameraOperation);
  EXPECT_EQ(kReplyNoRight, QOVRA_PtzCameraOperation(m_handle, &direction, kLongMs));
  EXPECT_EQ(0u, m_serverMgr->RequestCount(kCmdPtzCameraOperation));
  EXPECT_EQ(QOVRA_OK, QOVRA_PtzDirection(m_handle, &direction, kLongMs));
  // A channel the loaded tree does not hold is the server's to judge.
  SetText(direction.camera_id, "dev$1$0$9");
  EXPECT_EQ(QOVRA_OK, QOVRA_PtzCameraOperation(m_handle, &direction, kLongMs));
  EXPECT_EQ(1u, m_serverMgr->RequestCount(kCmdPtzCameraOperation));
  EXPECT_EQ(2u, m_serverMgr->RequestCount(kCmdPtzDirection));

  QOVRAPrePointOperation preset{};
  SetText(preset.camera_id, "dev$1$0$1");
  Answer(m_serverMgr, kCmdPtzPrePointOper);
  for (int32_t number : {0, 81, -5}) {
    preset.number = number;
    EXPECT_EQ(QOVRA_ERR_PRESET_NUMBER, QOVRA_PtzPrePointOperation(m_handle, &preset, kLongMs));
  }
  for (int32_t number : {1, 80}) {
    preset.number = number;
    EXPECT_EQ(QOVRA_OK, QOVRA_PtzPrePointOperation(m_handle, &preset, kLongMs));
  }
  EXPECT_EQ(2u, m_serverMgr->RequestCount(kCmdPtzPrePointOper));

  QOVRAPtzSwitchInfo light{};
  SetText(light.camera_id, "dev$1$0$1");
  light.on = 1;
  Answer(m_serverMgr, kCmdPtzOpenOper);
  EXPECT_EQ(QOVRA_OK, QOVRA_PtzLightControl(m_handle, &light, kLongMs));
  EXPECT_EQ(kPtzLight,
            m_serverMgr->LastRequest(kCmdPtzOpenOper)->GetBodyAs<PtzOpenOperMsg>()->m_switchCode);
}

TEST_F(Instance, PresetAnswersAreClamped) {
  LoadTree(kPtzTree);
  LoggedIn();
  // A hostile answer: count 255, numbers in and out of 1..80.
  Answer(m_cms, kCmdPtzPointQuery, 0, [](QOVRACBMessage& body, int32_t) {
    auto& answer = static_cast<PtzPointQueryMsg&>(body);
    answer.m_count = 255;
    for (int32_t i = 0; i < kPtzPresetEntries; ++i) {
      answer.m_points[i].m_number = i < 3 ? static_cast<uint8_t>(i == 0 ? 0 : i == 1 ? 5 : 81)
                                          : 7;
      std::memset(answer.m_points[i].m_name, 'n', sizeof answer.m_points[i].m_name);
    }
  });
  QOVRAPrePointList list{};
  SetText(list.camera_id, "dev$1$0$1");
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryPrePoint(m_handle, &list, kLongMs));
  EXPECT_EQ(QOVRA_MAX_PRESETS, list.count);
  EXPECT_EQ(5, list.points[0].number);
  EXPECT_EQ(7, list.points[1].number);
  EXPECT_EQ(std::string(31, 'n'), list.points[0].name);
  EXPECT_STREQ("dev$1$0$1", list.camera_id);

  // Numbers 0, 5 and 81 only: one preset kept.
  Answer(m_cms, kCmdPtzPointQuery, 0, [](QOVRACBMessage& body, int32_t) {
    auto& answer = static_cast<PtzPointQueryMsg&>(body);
    answer.m_count = 3;
    answer.m_points[0].m_number = 0;
    answer.m_points[1].m_number = 5;
    answer.m_points[2].m_number = 81;
  });
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryPrePoint(m_handle, &list, kLongMs));
  EXPECT_EQ(1, list.count);
  EXPECT_EQ(5, list.points[0].number);
}

// ---- alarms ----

struct AlarmProbe {
  int32_t handle = 0;
  std::atomic<int32_t> status{0};
  std::atomic<int32_t> enable{0};
  std::atomic<int32_t> disable{0};
};

void QOVRA_CALL AlarmExportsFromCallback(int32_t handle, int32_t status, void* user) {
  auto* probe = static_cast<AlarmProbe*>(user);
  QOVRAAlarmEnableItem item{};
  SetText(item.id, "devX");
  QOVRAAlarmEnableInfo info{1, &item};
  probe->enable = QOVRA_EnableAlarm(handle, &info, -1);
  probe->disable = QOVRA_DisableAlarm(handle, -1);
  probe->status = status;
}

// Refused from inside a host callback, the alarm exports leave the scheme
// as it was: no entry added, nothing discarded.
TEST_F(Instance, AlarmExportsRefusedInACallbackLeaveTheScheme) {
  LoggedIn();
  Answer(m_serverMgr, kCmdSetAlarmEnable);
  Answer(m_serverMgr, kCmdNotifySchemeInvalidate);
  QOVRAAlarmEnableItem item{};
  SetText(item.id, "devA");
  QOVRAAlarmEnableInfo info{1, &item};
  ASSERT_EQ(QOVRA_OK, QOVRA_EnableAlarm(m_handle, &info, kLongMs));

  AlarmProbe probe;
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRAStatusCallback(m_handle, AlarmExportsFromCallback, &probe));
  PostUnclaimedLogin();
  ASSERT_TRUE(WaitUntil([&] { return probe.status.load() != 0; }));
  EXPECT_EQ(QOVRA_ERR_SEND, probe.enable.load());
  EXPECT_EQ(QOVRA_ERR_SEND, probe.disable.load());
  EXPECT_EQ(0u, m_serverMgr->RequestCount(kCmdNotifySchemeInvalidate));

  SetText(item.id, "devC");
  ASSERT_EQ(QOVRA_OK, QOVRA_EnableAlarm(m_handle, &info, kLongMs));
  const std::string doc = LastAlarmDocument();
  EXPECT_NE(std::string::npos, doc.find("devA"));
  EXPECT_NE(std::string::npos, doc.find("devC"));
  EXPECT_EQ(std::string::npos, doc.find("devX"));
}

// Two host threads changing the alarm scheme of one handle at once: the
// scheme is built and discarded one call at a time, never under another.
TEST_F(Instance, EnableAndDisableAlarmFromTwoThreads) {
  LoggedIn();
  Answer(m_serverMgr, kCmdSetAlarmEnable);
  Answer(m_serverMgr, kCmdNotifySchemeInvalidate);
  constexpr int kCalls = 100;
  std::atomic<int32_t> enabled{0};
  std::atomic<int32_t> disabled{0};
  std::thread enabler([&] {
    QOVRAAlarmEnableItem items[4] = {};
    for (int i = 0; i < 4; ++i) SetText(items[i].id, ("dev" + std::to_string(i)).c_str());
    const QOVRAAlarmEnableInfo info{4, items};
    for (int i = 0; i < kCalls; ++i)
      if (QOVRA_EnableAlarm(m_handle, &info, kLongMs) == QOVRA_OK) ++enabled;
  });
  std::thread disabler([&] {
    for (int i = 0; i < kCalls; ++i)
      if (QOVRA_DisableAlarm(m_handle, kLongMs) == QOVRA_OK) ++disabled;
  });
  enabler.join();
  disabler.join();
  EXPECT_EQ(kCalls, enabled.load());
  EXPECT_EQ(kCalls, disabled.load());
  // A scheme begun after a disable holds only what came after it.
  ASSERT_EQ(QOVRA_OK, QOVRA_DisableAlarm(m_handle, kLongMs));
  QOVRAAlarmEnableItem last{};
  SetText(last.id, "devZ");
  const QOVRAAlarmEnableInfo info{1, &last};
  ASSERT_EQ(QOVRA_OK, QOVRA_EnableAlarm(m_handle, &info, kLongMs));
  const std::string doc = LastAlarmDocument();
  EXPECT_NE(std::string::npos, doc.find("devZ"));
  EXPECT_EQ(std::string::npos, doc.find("dev0"));
}

TEST_F(Instance, EnableAlarmBuildsTheSchemeAcrossCalls) {
  LoggedIn();
  Answer(m_serverMgr, kCmdSetAlarmEnable);
  QOVRAAlarmEnableItem first[2] = {};
  SetText(first[0].id, "devA");
  first[0].channel = 1;
  first[0].input = 2;
  first[0].alarm_type = 31;
  SetText(first[1].id, "devB");
  first[1].channel = 3;
  QOVRAAlarmEnableInfo info{2, first};
  ASSERT_EQ(QOVRA_OK, QOVRA_EnableAlarm(m_handle, &info, kLongMs));
  QOVRAAlarmEnableItem second{};
  SetText(second.id, "devC");
  info = {1, &second};
  ASSERT_EQ(QOVRA_OK, QOVRA_EnableAlarm(m_handle, &info, kLongMs));
  const std::string doc = LastAlarmDocument();
  for (const char* id : {"devA", "devB", "devC"}) EXPECT_NE(std::string::npos, doc.find(id)) << id;
  size_t periods = 0;
  for (size_t at = doc.find("<AlarmPeriod"); at != std::string::npos;
       at = doc.find("<AlarmPeriod", at + 1))
    ++periods;
  EXPECT_EQ(2u, periods);
  EXPECT_NE(std::string::npos, doc.find("23:59:59"));

  Answer(m_serverMgr, kCmdNotifySchemeInvalidate);
  ASSERT_EQ(QOVRA_OK, QOVRA_DisableAlarm(m_handle, kLongMs));
  auto invalidate = m_serverMgr->LastRequest(kCmdNotifySchemeInvalidate)
                        ->GetBodyAs<NotifySchemeInvalidateMsg>();
  EXPECT_EQ(0, invalidate->m_schemeId);
  EXPECT_EQ(7, invalidate->m_notifyType);
  // After the disable a new scheme starts empty.
  info = {1, &second};
  ASSERT_EQ(QOVRA_OK, QOVRA_EnableAlarm(m_handle, &info, kLongMs));
  const std::string fresh = LastAlarmDocument();
  EXPECT_EQ(std::string::npos, fresh.find("devA"));
}

TEST_F(Instance, AlarmQueries) {
  LoggedIn();
  Answer(m_serverMgr, kCmdQueryAlarm, 0, [](QOVRACBMessage& body, int32_t) {
    auto& answer = static_cast<QueryAlarmMsg&>(body);
    answer.m_items.resize(2);
    answer.m_items[0].m_value0 = 11;
    answer.m_items[0].m_value4452 = 44;
    std::memset(answer.m_items[0].m_text8, 't', sizeof answer.m_items[0].m_text8);
    answer.m_items[1].m_value0 = 22;
  });
  QOVRAAlarmQuery query{};
  SetText(query.channel_id, "dev$3$0$1");
  query.alarm_type = 5;
  QOVRAAlarmItem items[4] = {};
  QOVRAAlarmList list{4, -1, items};
  EXPECT_EQ(QOVRA_ERR_PARAM, QOVRA_QueryAlarmInfo(m_handle, &query, nullptr, 0, 4, kLongMs));
  EXPECT_EQ(QOVRA_ERR_PARAM, QOVRA_QueryAlarmInfo(m_handle, &query, &list, -1, 4, kLongMs));
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryAlarmInfo(m_handle, &query, &list, 0, 4, kLongMs));
  EXPECT_EQ(2, list.returned);
  EXPECT_EQ(11, items[0].value0);
  EXPECT_EQ(44, items[0].value4452);
  EXPECT_EQ(std::string(63, 't'), items[0].text);  // terminated within the field
  EXPECT_EQ(22, items[1].value0);
  auto sent = m_serverMgr->LastRequest(kCmdQueryAlarm)->GetBodyAs<QueryAlarmMsg>();
  EXPECT_STREQ("dev$3$0$1", sent->m_query.m_channelId);
  EXPECT_EQ(5, sent->m_query.m_alarmType);
  EXPECT_EQ(16, sent->m_query.m_alarmLevel);  // the condition's defaults stay

  Answer(m_serverMgr, kCmdQueryAlarmCount, 0, [](QOVRACBMessage& body, int32_t) {
    static_cast<QueryAlarmCountMsg&>(body).m_count = 9;
  });
  int32_t count = -1;
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryAlarmCount(m_handle, &query, &count, kLongMs));
  EXPECT_EQ(9, count);
}

// ---- device tree ----

const char kGroupTree[] =
    "<Organization><Devices MaxDevID=\"10\">"
    "<Device id=\"dev\" name=\"Box\" user=\"admin\" password=\"pw\" ip=\"10.1.1.1\" port=\"37777\""
    " manufacturer=\"12\" status=\"1\">"
    "<UnitNodes type=\"1\" index=\"0\">"
    "<Channel id=\"dev$1$0$1\" name=\"c1\" channelType=\"1\"/><Channel id=\"dev$1$0$2\" name=\"c2\" channelType=\"1\"/>"
    "<Channel id=\"dev$1$0$3\" name=\"c3\" channelType=\"1\"/><Channel id=\"dev$1$0$4\" name=\"c4\" channelType=\"1\"/>"
    "<Channel id=\"dev$1$0$5\" name=\"c5\" channelType=\"1\"/></UnitNodes>"
    "<UnitNodes type=\"1\" index=\"1\">"
    "<Channel id=\"dev$1$1$1\" name=\"d1\" channelType=\"1\"/><Channel id=\"dev$1$1$2\" name=\"d2\" channelType=\"1\"/>"
    "<Channel id=\"dev$1$1$3\" name=\"d3\" channelType=\"1\"/></UnitNodes>"
    "</Device></Devices>"
    "<Department coding=\"001\" name=\"root\"><Device id=\"dev\"/>"
    "<Department coding=\"001001\" name=\"East\"/></Department>"
    "</Organization>";

// Two host threads asking about one channel at once, with different
// conditions: each gets the answer to its own query, never the other's.
TEST_F(Instance, AlarmQueriesOfOneChannelFromTwoThreads) {
  LoggedIn();
  Hold(m_serverMgr, kCmdQueryAlarmCount);
  Hold(m_serverMgr, kCmdQueryAlarm);
  // Each answer carries its own query's alarm type: as the count, and as the
  // first value of as many items.
  auto fill = [](QOVRACBMessage& body) {
    if (body.m_cmdId == kCmdQueryAlarmCount) {
      auto& q = static_cast<QueryAlarmCountMsg&>(body);
      q.m_count = q.m_query.m_alarmType;
    } else {
      auto& q = static_cast<QueryAlarmMsg&>(body);
      q.m_items.resize(static_cast<size_t>(q.m_query.m_alarmType));
      for (AlarmInfoItem& item : q.m_items) item.m_value0 = q.m_query.m_alarmType;
    }
  };
  constexpr int kQueries = 4;
  std::atomic<int32_t> done{0};
  std::atomic<int32_t> wrong{0};
  std::vector<std::thread> threads;
  for (int32_t type = 1; type <= kQueries; ++type) {
    threads.emplace_back([&, type] {
      QOVRAAlarmQuery query{};
      SetText(query.channel_id, "chan");
      query.alarm_type = type;
      int32_t count = -1;
      if (QOVRA_QueryAlarmCount(m_handle, &query, &count, kLongMs) != QOVRA_OK || count != type)
        ++wrong;
      QOVRAAlarmItem items[kQueries] = {};
      QOVRAAlarmList list{kQueries, -1, items};
      if (QOVRA_QueryAlarmInfo(m_handle, &query, &list, 0, kQueries, kLongMs) != QOVRA_OK ||
          list.returned != type || items[0].value0 != type)
        ++wrong;
      ++done;
    });
  }
  EXPECT_TRUE(WaitUntil([&] {
    m_serverMgr->AnswerHeld(0, fill);
    return done.load() == kQueries;
  }));
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}

// A host callback that holds the delivery thread until the test opens it.
struct DeliveryGate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  std::atomic<int32_t> entered{0};

  static void QOVRA_CALL OnStatus(int32_t, int32_t, void* user) {
    auto* gate = static_cast<DeliveryGate*>(user);
    ++gate->entered;
    std::unique_lock<std::mutex> guard(gate->lock);
    gate->opened.wait(guard, [gate] { return gate->open; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> guard(lock);
      open = true;
    }
    opened.notify_all();
  }
};

// A core callback that shows the callback module has handled everything
// posted to it before a marker notice.
int32_t QOVRA_CALL SeeMarker(int32_t, QOVRACBMessage*, void* user) {
  ++*static_cast<std::atomic<int32_t>*>(user);
  return 0;
}

// The answer of a query whose caller gave up comes late, after the answer
// of the next query of the same channel: the next caller still reads its
// own answer, not the late one.
TEST_F(Instance, ALateAlarmAnswerDoesNotReplaceTheNextQuerysOwn) {
  LoggedIn();
  Hold(m_serverMgr, kCmdQueryAlarmCount);
  QOVRAAlarmQuery query{};
  SetText(query.channel_id, "chan");
  query.alarm_type = 1;
  int32_t count = -1;
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, QOVRA_QueryAlarmCount(m_handle, &query, &count, 0));
  std::atomic<int32_t> next{-100};
  std::atomic<int32_t> nextCount{-1};
  std::thread caller([&] {
    QOVRAAlarmQuery again = query;
    again.alarm_type = 2;
    int32_t n = -1;
    next = QOVRA_QueryAlarmCount(m_handle, &again, &n, kLongMs);
    nextCount = n;
  });
  ASSERT_TRUE(m_serverMgr->WaitForRequests(kCmdQueryAlarmCount, 2));
  // The delivery thread is held, so both answers are in before the caller
  // is woken: the second query's first, the late one after it.
  DeliveryGate gate;
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRAStatusCallback(m_handle, DeliveryGate::OnStatus, &gate));
  PostUnclaimedLogin();
  ASSERT_TRUE(WaitUntil([&] { return gate.entered.load() == 1; }));
  m_serverMgr->AnswerHeld(
      0,
      [](QOVRACBMessage& body) {
        auto& q = static_cast<QueryAlarmCountMsg&>(body);
        q.m_count = q.m_query.m_alarmType;
      },
      true);
  QOVRAEntityImpl* entity = m_platform.Entity(m_handle);
  std::atomic<int32_t> marked{0};
  ASSERT_EQ(0, entity->RegisterCallback(kFuncTalk, SeeMarker, &marked));
  orb::DRef<QOVRAMessage> marker = QOVRAMessage::Create(kCmdTalkExpction);
  ASSERT_EQ(0, QOVRAMessage::Post(marker.Get(), entity->GetCallbackQueue(), nullptr, false));
  EXPECT_TRUE(WaitUntil([&] { return marked.load() == 1; }));
  gate.Open();
  caller.join();
  EXPECT_EQ(QOVRA_OK, next.load());
  EXPECT_EQ(2, nextCount.load());
  EXPECT_EQ(0, entity->UnregisterCallback(kFuncTalk, SeeMarker, &marked));
  // The gate goes with this test: the delivery thread ends before it does.
  ASSERT_EQ(QOVRA_OK, QOVRA_Destroy(m_handle));
  ASSERT_EQ(QOVRA_OK, QOVRA_Create(1, &m_handle));
}

TEST_F(Instance, GroupDocumentAndRecords) {
  LoadTree(kGroupTree);
  LoggedIn();
  Answer(m_cms, kCmdGetGroup);
  int32_t length = -1;
  ASSERT_EQ(QOVRA_OK, QOVRA_LoadDGroupInfo(m_handle, &length, kLongMs));
  auto group = m_cms->LastRequest(kCmdGetGroup)->GetBodyAs<GetGroupMsg>();
  EXPECT_STREQ("001", group->m_coding);
  EXPECT_EQ(-1, group->m_level);
  ASSERT_GT(length, 0);
  std::vector<char> doc(static_cast<size_t>(length) + 1, '#');
  EXPECT_EQ(QOVRA_ERR_LENGTH, QOVRA_GetDGroupStr(m_handle, doc.data(), length + 1, 0));
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupStr(m_handle, doc.data(), length, 0));
  EXPECT_EQ('#', doc[static_cast<size_t>(length)]);  // exactly length bytes
  EXPECT_NE(std::string::npos, std::string(doc.data(), length).find("dev$1$1$3"));

  QOVRAGroupCount count{};
  SetText(count.coding, "001");
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupCount(m_handle, &count));
  EXPECT_EQ(1, count.sub_dep_count);
  EXPECT_EQ(1, count.device_count);

  QOVRADepInfo deps[1] = {};
  QOVRADeviceInfo devices[1] = {};
  QOVRAGroupInfo info{};
  SetText(info.coding, "001");
  info.sub_dep_count = 2;  // does not match the model
  info.deps = deps;
  info.device_count = 1;
  info.devices = devices;
  EXPECT_EQ(QOVRA_ERR_COUNT, QOVRA_GetDGroupInfo(m_handle, &info));
  EXPECT_STREQ("", deps[0].coding);
  info.sub_dep_count = 1;
  devices[0].channel_count = 2;  // the count is added to
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupInfo(m_handle, &info));
  EXPECT_STREQ("001001", deps[0].coding);
  EXPECT_STREQ("East", deps[0].name);
  EXPECT_STREQ("dev", devices[0].id);
  EXPECT_STREQ("Box", devices[0].name);
  EXPECT_STREQ("pw", devices[0].password);
  EXPECT_EQ(37777, devices[0].port);
  EXPECT_EQ(12, devices[0].manufacturer);
  EXPECT_EQ(2 + 8, devices[0].channel_count);

  QOVRAChannelInfo channels[8] = {};
  QOVRAChannelsInfo request{};
  SetText(request.device_id, "dev");
  request.count = 8;
  request.channels = channels;
  ASSERT_EQ(QOVRA_OK, QOVRA_GetChannelInfo(m_handle, &request));
  EXPECT_STREQ("dev$1$0$1", channels[0].id);
  EXPECT_STREQ("d3", channels[7].name);
  QOVRAChannelInfo fewer[7] = {};
  request.count = 7;
  request.channels = fewer;
  EXPECT_EQ(QOVRA_ERR_COUNT, QOVRA_GetChannelInfo(m_handle, &request));
  EXPECT_STREQ("d2", fewer[6].name);
  SetText(request.device_id, "nodev");
  EXPECT_EQ(QOVRA_ERR_NO_GROUP, QOVRA_GetChannelInfo(m_handle, &request));
}

}  // namespace

namespace {

TEST_F(Instance, RecordQueriesForOneCameraRunOneAfterTheOther) {
  LoggedIn();
  Hold(m_cms, kCmdQueryRecord);
  QOVRARecordQuery query{};
  SetText(query.camera_id, "cam");
  std::atomic<int32_t> first{-100};
  std::thread a([&] {
    int32_t count = 0;
    first = QOVRA_QueryRecord(m_handle, &query, &count, kLongMs);
  });
  ASSERT_TRUE(m_cms->WaitForRequests(kCmdQueryRecord, 1));
  // A second query of the same camera waits for the first instead of
  // merging into its series; it runs out of time here without sending.
  int32_t count = 0;
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, QOVRA_QueryRecord(m_handle, &query, &count, 50));
  EXPECT_EQ(1u, m_cms->RequestCount(kCmdQueryRecord));
  // Another camera is not held up.
  QOVRARecordQuery other = query;
  SetText(other.camera_id, "other");
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, QOVRA_QueryRecord(m_handle, &other, &count, 0));
  // Sent: the module records it on its own thread, maybe after the return.
  EXPECT_TRUE(m_cms->WaitForRequests(kCmdQueryRecord, 2));
  m_cms->AnswerHeld(kReplyBadBody);
  a.join();
  EXPECT_EQ(kReplyBadBody, first.load());
}

// Pages of a query whose caller stopped waiting may still be on their way
// when the next query of the camera starts; they must not become part of it.
TEST_F(Instance, PagesOfAnAbandonedQueryStayOutOfTheNextOne) {
  LoggedIn();
  Hold(m_cms, kCmdQueryRecord);
  auto addRecords = [](const orb::DRef<QOVRAMessage>& msg, int32_t n) {
    auto* body = msg->GetBodyAs<QueryRecordMsg>();
    for (int32_t i = 0; i < n; ++i) {
      RecordFileInfo r;
      r.m_beginTime = static_cast<uint32_t>(body->m_beginTime + i);
      r.m_endTime = static_cast<uint32_t>(body->m_beginTime + i + 1);
      body->m_records.push_back(r);
    }
  };
  QOVRARecordQuery query{};
  SetText(query.camera_id, "cam");
  query.begin_time = 1000;
  query.end_time = 90000;
  // The first caller gives up while the second page of its series is asked
  // for; its time-out only has to outlast the handling of one answer.
  std::atomic<int32_t> first{-100};
  std::thread a([&] {
    int32_t n = 0;
    first = QOVRA_QueryRecord(m_handle, &query, &n, 2000);
  });
  ASSERT_TRUE(m_cms->WaitForRequests(kCmdQueryRecord, 1));
  addRecords(m_cms->LastRequest(kCmdQueryRecord), 500);
  m_cms->AnswerHeld(0);
  ASSERT_TRUE(m_cms->WaitForRequests(kCmdQueryRecord, 2));
  a.join();
  ASSERT_EQ(QOVRA_ERR_TIMEOUT, first.load());
  // The old series' second page, a full one, is answered only after the
  // next query was sent.
  addRecords(m_cms->LastRequest(kCmdQueryRecord), 500);

  std::atomic<int32_t> second{-100};
  std::atomic<int32_t> count{-1};
  std::thread b([&] {
    int32_t n = -1;
    second = QOVRA_QueryRecord(m_handle, &query, &n, kLongMs);
    count = n;
  });
  ASSERT_TRUE(m_cms->WaitForRequests(kCmdQueryRecord, 3));
  addRecords(m_cms->LastRequest(kCmdQueryRecord), 7);
  m_cms->AnswerHeld(0);  // the old page first, then the new query's
  b.join();
  EXPECT_EQ(QOVRA_OK, second.load());
  EXPECT_EQ(7, count.load());
  // The abandoned series asked for no further page.
  EXPECT_EQ(3u, m_cms->RequestCount(kCmdQueryRecord));
}

// A speed of no eighths (or fewer) and a negative number of alarms cannot be
// asked of a server: refused at once, and the module never sees them.
TEST_F(Instance, OutOfRangeNumbersAreRefusedBeforeAnythingIsSent) {
  LoggedIn();
  Reply ok;
  m_transit->SetReply(kCmdSetSpeedPlayback, ok);
  m_serverMgr->SetReply(kCmdQueryAlarm, ok);
  QOVRAAlarmQuery query{};
  SetText(query.channel_id, "chan");
  QOVRAAlarmItem items[4] = {};
  QOVRAAlarmList list{};
  list.capacity = 4;
  list.items = items;
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    TestModule* module;
    int32_t cmd;
  } cases[] = {
      {"speed 0", [&] { return QOVRA_SetRecordStreamSpeed(m_handle, 5, 0, kLongMs); }, m_transit,
       kCmdSetSpeedPlayback},
      {"speed -8", [&] { return QOVRA_SetRecordStreamSpeed(m_handle, 5, -8, kLongMs); },
       m_transit, kCmdSetSpeedPlayback},
      {"speed min", [&] { return QOVRA_SetRecordStreamSpeed(m_handle, 5, INT32_MIN, kLongMs); },
       m_transit, kCmdSetSpeedPlayback},
      {"alarm count -1",
       [&] { return QOVRA_QueryAlarmInfo(m_handle, &query, &list, 0, -1, kLongMs); },
       m_serverMgr, kCmdQueryAlarm},
      {"alarm count min",
       [&] { return QOVRA_QueryAlarmInfo(m_handle, &query, &list, 0, INT32_MIN, kLongMs); },
       m_serverMgr, kCmdQueryAlarm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QOVRA_ERR_PARAM, c.call()) << c.name;
    EXPECT_EQ(0u, c.module->RequestCount(c.cmd)) << c.name;
  }
  // The smallest sound values still go out.
  EXPECT_EQ(QOVRA_OK, QOVRA_SetRecordStreamSpeed(m_handle, 5, 1, kLongMs));
  EXPECT_EQ(1u, m_transit->RequestCount(kCmdSetSpeedPlayback));
  EXPECT_EQ(QOVRA_OK, QOVRA_QueryAlarmInfo(m_handle, &query, &list, 0, 0, kLongMs));
  EXPECT_EQ(1u, m_serverMgr->RequestCount(kCmdQueryAlarm));
}

// A department the tree does not hold has no counts; asking for its members
// with the counts it "has" (-1) is an unknown department, not success.
TEST_F(Instance, GroupInfoOfAnUnknownDepartmentIsRefused) {
  LoadTree(R"(<Organization><Department coding="001" name="root">)"
           R"(<Department coding="001001" name="sub"/></Department></Organization>)");
  QOVRAGroupCount count{};
  SetText(count.coding, "999");
  ASSERT_EQ(QOVRA_OK, QOVRA_GetDGroupCount(m_handle, &count));
  ASSERT_EQ(-1, count.sub_dep_count);
  ASSERT_EQ(-1, count.device_count);
  QOVRAGroupInfo info{};
  SetText(info.coding, "999");
  info.sub_dep_count = count.sub_dep_count;
  info.device_count = count.device_count;
  EXPECT_EQ(QOVRA_ERR_NO_GROUP, QOVRA_GetDGroupInfo(m_handle, &info));
  // A known department still answers with its members.
  QOVRADepInfo deps[1] = {};
  SetText(info.coding, "001");
  info.sub_dep_count = 1;
  info.deps = deps;
  info.device_count = 0;
  EXPECT_EQ(QOVRA_OK, QOVRA_GetDGroupInfo(m_handle, &info));
  EXPECT_STREQ("001001", deps[0].coding);
}

}  // namespace
