// The server manager on a module world of stubs: a management-server client
// that records the device-server lookups, and server modules the test's
// factory makes, which record what reaches them and are answered by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/alarm_msgs.h"
#include "core/gbt_msgs.h"
#include "core/general_msgs.h"
#include "core/internal_msgs.h"
#include "core/pec_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module_capabilities.h"
#include "core/qovra_server_module_factory.h"
#include "modules/manager/server_mgr_mdl.h"
#include "support/module_test_env.h"
#include "support/wait.h"

namespace {

using Qovra::QOVRAMessage;
using qovra_test::RecordingQueue;

// The management-server client as the manager sees it: it records the
// lookups and names the session's user.
class StubCms : public RecordingQueue, public Qovra::CmsSessionUser {
 public:
  StubCms() : RecordingQueue(Qovra::kModuleCms) {}
  // A fixed user and name, so that the manager has a session user to ask for without any real
  // login.
  uint32_t CmsUserId() const override { return 77; }
  orb::DStr CmsUserName() const override { return "admin"; }
};

// Stands in for the factory of a build. A server type has no module until a test enables it, so a
// test chooses which servers can be reached. Each module made is kept under its server id, where
// the test finds it to read what arrived and to answer it. The lock lets the test look while the
// manager calls the factory from another thread.
class StubFactory : public Qovra::ServerModuleFactory {
 public:
  orb::DRef<Qovra::QOVRAModule> MakeServerModule(int32_t serverType, const char* serverId,
                                                 uint32_t userId) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // A type never enabled is inserted here as false, so the default is a null module, which the
    // manager has to cope with.
    if (!m_enabled[serverType]) return nullptr;
    // Any type other than the two named gets the power-environment module type.
    const int32_t moduleType = serverType == Qovra::kServerTypeDms   ? Qovra::kModuleDms
                               : serverType == Qovra::kServerTypeAds ? Qovra::kModuleAds
                                                                     : Qovra::kModulePes;
    orb::DRef<RecordingQueue> made(new RecordingQueue(moduleType));
    // A second module for the same server id would take the place of the first, so the map holds
    // one entry for each distinct id.
    m_made[serverId] = made;
    m_users.push_back(userId);
    // The map and the caller share one counted object, so a test can still inspect a module after
    // the manager has let go of it.
    return orb::DRef<Qovra::QOVRAModule>(made.Get());
  }
  void Enable(int32_t serverType) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_enabled[serverType] = true;
  }
  // Null for an id the factory has made no module for. Tests that need the module first wait for
  // the manager's module count.
  orb::DRef<RecordingQueue> Made(const std::string& serverId) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_made.find(serverId);
    return found != m_made.end() ? found->second : nullptr;
  }
  size_t MadeCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_made.size();
  }
  // After this Made() returns null until the factory is asked again, so a module found later is
  // certain to be a new one.
  void ForgetAll() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& m : m_made) m.second->Forget();
    m_made.clear();
  }

 private:
  std::mutex m_lock;
  std::map<int32_t, bool> m_enabled;
  std::map<std::string, orb::DRef<RecordingQueue>> m_made;
  std::vector<uint32_t> m_users;
};

// Routes only the management-server client and the factory to the stubs and leaves every other
// module to the base world. It holds plain pointers, so the stubs must outlive it.
class ManagerEnv : public qovra_test::TestModuleEnv {
 public:
  ManagerEnv(World* world, StubCms* cms, StubFactory* factory)
      : TestModuleEnv(world), m_cms(cms), m_factory(factory) {}
  Qovra::QOVRAModule* GetModule(int32_t moduleType) override {
    if (moduleType == Qovra::kModuleCms) return m_cms;
    return TestModuleEnv::GetModule(moduleType);
  }
  Qovra::ServerModuleFactory* GetServerModuleFactory() override { return m_factory; }

 private:
  StubCms* m_cms;
  StubFactory* m_factory;
};

// Drives the manager by messages alone. Host requests go in through Send() and their answers come
// back to the callback queue, lookups collect in the client stub, and routed requests end in the
// factory's modules. The stubs answer nothing by themselves, so a test decides when each step goes
// on and can check the state in between.
class ServerMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both queues the manager posts to run before it starts.
    world.callback->Start();
    cms->Start();
    manager = new Qovra::ServerMgrMdl(&env);
    ASSERT_EQ(0, manager->Start());
  }
  void TearDown() override {
    // The manager stops first, while the queues it may still answer to are running. The recorded
    // messages are dropped only once all of them have stopped.
    manager->Stop();
    cms->Stop();
    world.callback->Stop();
    world.callback->Forget();
    cms->Forget();
    factory.ForgetAll();
  }

  // A server list of type with servers id -> one loopback address, as the
  // management-server client answers it.
  void GiveList(int32_t type, const std::vector<std::string>& ids) {
    orb::DRef<QOVRAMessage> list = QOVRAMessage::Create(Qovra::kCmdGetServerList);
    auto* body = list->GetBodyAs<Qovra::GetServerListMsg>();
    body->m_serverType = type;
    for (const std::string& id : ids) {
      Qovra::ServerAddr addr;
      orb::DFieldCopy(addr.m_ip, "127.0.0.1");
      addr.m_port = 9000;
      // An id given twice would get a second address in the same entry, not a second server.
      body->m_servers[orb::DStr(id.c_str())].push_back(addr);
    }
    // Answered back to the manager, as the client's reply route does.
    ASSERT_EQ(0, QOVRAMessage::Post(list.Get(), cms.Get(), manager.Get(), true));
    // Index 0 is right on every call: a list answered earlier now counts as an answer, so the
    // first one still waiting is the one just posted.
    orb::DRef<QOVRAMessage> got = cms->WaitForNth(Qovra::kCmdGetServerList, 0, 0);
    ASSERT_TRUE(got);
    QOVRAMessage::Response(got.Get(), 0);
  }
  // Posts a host request of cmd to the manager, answered to the callback
  // module; returns its sequence.
  template <class Body>
  int32_t Send(int32_t cmd, const std::function<void(Body&)>& fill) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    auto* body = msg->GetBodyAs<Body>();
    EXPECT_NE(body, nullptr);
    // Sequences start at 1001 and are never reused within a test, so an answer can be matched to
    // one request even when several share a command.
    body->m_seq = ++seq;
    if (fill) fill(*body);
    EXPECT_EQ(0, QOVRAMessage::Post(msg.Get(), manager.Get(), world.callback.Get(), true));
    return body->m_seq;
  }
  int32_t SendPtz(const char* channel) {
    return Send<Qovra::PtzDirectionMsg>(Qovra::kCmdPtzDirection, [&](Qovra::PtzDirectionMsg& b) {
      orb::DFieldCopy(b.m_cameraId, channel);
    });
  }
  // Answers the oldest lookup not answered yet with serverId (result 0) or
  // result. An answered message is recorded as an answer from then on.
  void AnswerLookup(const char* serverId, int32_t result = 0) {
    // Waits for the lookup, since the manager may not have handled the request yet.
    orb::DRef<QOVRAMessage> q = NextLookup();
    ASSERT_TRUE(q);
    // The server id travels back in the lookup's own body, which is the message the manager
    // receives as its answer.
    orb::DFieldCopy(q->GetBodyAs<Qovra::QueryDevServerMsg>()->m_serverId, serverId);
    QOVRAMessage::Response(q.Get(), result);
  }
  orb::DRef<QOVRAMessage> NextLookup() { return cms->WaitForNth(Qovra::kCmdQueryDevServer, 0, 0); }
  size_t Lookups() {
    // Both kinds are added because answering a lookup changes its kind. One answered and one
    // waiting give 2.
    return cms->Count(Qovra::kCmdQueryDevServer, Qovra::kMsgKindRequest) +
           cms->Count(Qovra::kCmdQueryDevServer, Qovra::kMsgKindResponse);
  }
  int32_t ResultOf(int32_t cmd, int32_t s) {
    orb::DRef<QOVRAMessage> answer = world.callback->WaitFor(cmd, Qovra::kMsgKindResponse, s);
    // -999 means that no answer came in time, a value no test expects, so a missing answer fails
    // the comparison.
    return answer ? answer->GetBody()->m_result : -999;
  }

  // The order of these members matters: env takes the addresses of the world, the client and the
  // factory, so they come before it. The manager comes after env, so its reference is released
  // before env goes.
  qovra_test::TestModuleEnv::World world;
  orb::DRef<StubCms> cms{new StubCms()};
  StubFactory factory;
  ManagerEnv env{&world, cms.Get(), &factory};
  orb::DRef<Qovra::ServerMgrMdl> manager;
  int32_t seq = 1000;
};

TEST_F(ServerMgrTest, ParkedRequestsOfOneChannelShareOneLookupAndKeepTheirOrder) {
  factory.Enable(Qovra::kServerTypeDms);
  GiveList(Qovra::kServerTypeDms, {"dms-7"});
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return manager->DmsModuleCount() == 1; }));
  orb::DRef<RecordingQueue> dms = factory.Made("dms-7");
  ASSERT_TRUE(dms);
  // The new module was told its server.
  orb::DRef<QOVRAMessage> add = dms->WaitFor(Qovra::kCmdSeverChangeNotify, Qovra::kMsgKindNotify);
  ASSERT_TRUE(add);
  auto* change = add->GetBodyAs<Qovra::SeverChangeNotifyMsg>();
  EXPECT_EQ(1, change->m_changeType);
  EXPECT_STREQ("dms-7", change->m_serverId);
  ASSERT_EQ(1u, change->m_addrs.size());
  EXPECT_STREQ("127.0.0.1", change->m_addrs[0].m_ip);

  // No lookup is answered until all three are posted, so the manager has to park them. Their
  // sequences are 1001, 1002 and 1003.
  const int32_t a = SendPtz("D1$1$0$3");
  const int32_t b = SendPtz("D1$1$0$3");
  const int32_t c = SendPtz("D1$1$0$3");
  orb::DRef<QOVRAMessage> q = NextLookup();
  ASSERT_TRUE(q);
  auto* lookup = q->GetBodyAs<Qovra::QueryDevServerMsg>();
  // The lookup carries the whole channel id.
  EXPECT_STREQ("D1$1$0$3", lookup->m_id);
  EXPECT_EQ(2, lookup->m_requestKind);
  EXPECT_EQ(4, lookup->m_serverType);
  AnswerLookup("dms-7");
  for (size_t i = 0; i < 3; ++i) {
    orb::DRef<QOVRAMessage> got = dms->WaitForNth(Qovra::kCmdPtzDirection, 0, i);
    ASSERT_TRUE(got);
    // Index 0 must be a, 1 must be b and 2 must be c: one answer releases the parked requests in
    // the order they were posted.
    EXPECT_EQ((std::vector<int32_t>{a, b, c})[i], got->GetBody()->m_seq);
    // SendPtz() leaves the server id unset, so the manager filled it in from the lookup's answer.
    EXPECT_STREQ("dms-7", got->GetBodyAs<Qovra::PtzDirectionMsg>()->m_serverId);
  }
  EXPECT_EQ(1u, Lookups());

  // The device is known now: the next request goes straight on.
  SendPtz("D1$1$0$3");
  // The module answers none of the requests, so the first three still count and index 3 is the
  // fourth.
  ASSERT_TRUE(dms->WaitForNth(Qovra::kCmdPtzDirection, 0, 3));
  EXPECT_EQ(1u, Lookups());

  // A second list naming the same server makes no second module.
  GiveList(Qovra::kServerTypeDms, {"dms-7"});
  GiveList(Qovra::kServerTypeDms, {"dms-7", "dms-8"});
  // Lists are handled in order, so a count of 2 also shows that the list naming only dms-7 was
  // dealt with and added nothing.
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return manager->DmsModuleCount() == 2; }));
  EXPECT_EQ(2u, factory.MadeCount());
}

TEST_F(ServerMgrTest, NationalStandardDeviceIdIsTheKeyUnchanged) {
  factory.Enable(Qovra::kServerTypeDms);
  GiveList(Qovra::kServerTypeDms, {"dms-1"});
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return manager->DmsModuleCount() == 1; }));
  Send<Qovra::AdjustTimeMsg>(Qovra::kCmdAdjustTime, [](Qovra::AdjustTimeMsg& b) {
    orb::DFieldCopy(b.m_deviceId, "GB$34020000$1");
  });
  orb::DRef<QOVRAMessage> q = NextLookup();
  ASSERT_TRUE(q);
  // This request names a device, not a channel, and its id must reach the lookup with the same
  // text.
  EXPECT_STREQ("GB$34020000$1", q->GetBodyAs<Qovra::QueryDevServerMsg>()->m_deviceId);
  AnswerLookup("dms-1");
  orb::DRef<QOVRAMessage> got = factory.Made("dms-1")->WaitFor(Qovra::kCmdAdjustTime, 0);
  ASSERT_TRUE(got);
  EXPECT_STREQ("dms-1", got->GetBodyAs<Qovra::AdjustTimeMsg>()->m_serverId);
}

TEST_F(ServerMgrTest, RequestsNoModuleCanServeAreAnsweredAtOnce) {
  // A device server without a module (the build has none of its type).
  GiveList(Qovra::kServerTypeDms, {"dms-9"});
  // Both requests wait on one lookup, so the single answer below has to settle both. That answer
  // succeeds, but the server it names has no module.
  const int32_t ptz1 = SendPtz("D2$1$0$1");
  const int32_t ptz2 = SendPtz("D2$1$0$1");
  AnswerLookup("dms-9");
  EXPECT_EQ(20, ResultOf(Qovra::kCmdPtzDirection, ptz1));
  EXPECT_EQ(20, ResultOf(Qovra::kCmdPtzDirection, ptz2));

  // A failed lookup.
  const int32_t ptz3 = SendPtz("D3$1$0$1");
  AnswerLookup("", 1000500);
  // The lookup's own result, 1000500, is not passed on; the host gets the same 20 as for a server
  // without a module.
  EXPECT_EQ(20, ResultOf(Qovra::kCmdPtzDirection, ptz3));

  // A door command without a power-environment module.
  const int32_t door = Send<Qovra::SetDoorCmdMsg>(Qovra::kCmdSetDoorCmd, [](Qovra::SetDoorCmdMsg& b) {
    orb::DFieldCopy(b.m_id, "P1$1$0$2");
  });
  orb::DRef<QOVRAMessage> q = NextLookup();
  ASSERT_TRUE(q);
  EXPECT_EQ(11, q->GetBodyAs<Qovra::QueryDevServerMsg>()->m_serverType);
  AnswerLookup("pes-1");
  // The lookup succeeded here too, but a door command without a module ends in 53, where a PTZ
  // command ends in 20.
  EXPECT_EQ(53, ResultOf(Qovra::kCmdSetDoorCmd, door));

  // An alarm command without an alarm server, and a command of no range.
  const int32_t alarm = Send<Qovra::GetSchemeListMsg>(Qovra::kCmdGetSchemeList, nullptr);
  // No lookup is answered for this command or the next; each fails with a code of its own.
  EXPECT_EQ(21, ResultOf(Qovra::kCmdGetSchemeList, alarm));
  const int32_t other = Send<Qovra::SetSyncTimeMsg>(Qovra::kCmdSetSyncTime, nullptr);
  EXPECT_EQ(50, ResultOf(Qovra::kCmdSetSyncTime, other));
}

TEST_F(ServerMgrTest, RequestForEveryAlarmServerIsAnsweredOnceWithTheFirstFailure) {
  factory.Enable(Qovra::kServerTypeAds);
  GiveList(Qovra::kServerTypeAds, {"ads-1", "ads-2", "ads-3"});
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return manager->AdsModuleCount() == 3; }));
  const int32_t s = Send<Qovra::NotifySchemeInvalidateMsg>(
      Qovra::kCmdNotifySchemeInvalidate, [](Qovra::NotifySchemeInvalidateMsg& b) {
        // Too large for 32 bits, so the check on the copies also shows that the full 64-bit id is
        // carried over.
        b.m_schemeId = 1234567890123;
      });
  std::vector<orb::DRef<QOVRAMessage>> copies;
  for (const char* id : {"ads-1", "ads-2", "ads-3"}) {
    orb::DRef<QOVRAMessage> copy = factory.Made(id)->WaitFor(Qovra::kCmdNotifySchemeInvalidate, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(1234567890123, copy->GetBodyAs<Qovra::NotifySchemeInvalidateMsg>()->m_schemeId);
    copies.push_back(copy);
  }
  // Each module has its own copy.
  EXPECT_NE(copies[0].Get(), copies[1].Get());
  // Each copy is answered with a result of its own, which one shared message could not hold.
  EXPECT_NE(copies[1].Get(), copies[2].Get());
  // A quick failure does not answer the caller for the others.
  QOVRAMessage::Response(copies[1].Get(), 22);
  QOVRAMessage::Response(copies[0].Get(), 0);
  // Two of three copies are answered, one of them with a failure, and the host must still have
  // nothing.
  EXPECT_EQ(0u, world.callback->Count(Qovra::kCmdNotifySchemeInvalidate, Qovra::kMsgKindResponse));
  QOVRAMessage::Response(copies[2].Get(), 0);
  // The 22 from ads-2 must survive both the 0 that came after it and the 0 that came last.
  EXPECT_EQ(22, ResultOf(Qovra::kCmdNotifySchemeInvalidate, s));

  // All succeed: 0, once.
  const int32_t t = Send<Qovra::NotifySchemeInvalidateMsg>(Qovra::kCmdNotifySchemeInvalidate, nullptr);
  // The copies of the first round are answers by now, so this wait finds only those of the second.
  for (const char* id : {"ads-1", "ads-2", "ads-3"}) {
    orb::DRef<QOVRAMessage> copy =
        factory.Made(id)->WaitFor(Qovra::kCmdNotifySchemeInvalidate, 0);
    ASSERT_TRUE(copy);
    QOVRAMessage::Response(copy.Get(), 0);
  }
  EXPECT_EQ(0, ResultOf(Qovra::kCmdNotifySchemeInvalidate, t));
  // One answer for each of the two requests, although six copies were answered.
  EXPECT_EQ(2u, world.callback->Count(Qovra::kCmdNotifySchemeInvalidate, Qovra::kMsgKindResponse));

  // Other alarm commands go to the first alarm server only.
  Send<Qovra::GetSchemeListMsg>(Qovra::kCmdGetSchemeList, nullptr);
  ASSERT_TRUE(factory.Made("ads-1")->WaitFor(Qovra::kCmdGetSchemeList, 0));
  EXPECT_EQ(0u, factory.Made("ads-2")->Count(Qovra::kCmdGetSchemeList, 0));
}

TEST_F(ServerMgrTest, StopAnswersWhatWaitsAndStopsTheServerModules) {
  factory.Enable(Qovra::kServerTypeDms);
  factory.Enable(Qovra::kServerTypeAds);
  GiveList(Qovra::kServerTypeDms, {"dms-1"});
  GiveList(Qovra::kServerTypeAds, {"ads-1", "ads-2"});
  // The device list was posted before the alarm list, so by now its module exists as well.
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return manager->AdsModuleCount() == 2; }));
  const int32_t parked = SendPtz("D5$1$0$1");
  // Once the lookup is out, the PTZ request is certain to be parked when the stop comes.
  ASSERT_TRUE(NextLookup());
  const int32_t fan = Send<Qovra::NotifySchemeInvalidateMsg>(Qovra::kCmdNotifySchemeInvalidate, nullptr);
  // The copies have gone out and none is answered, so the request is still open when the stop
  // comes.
  ASSERT_TRUE(factory.Made("ads-2")->WaitFor(Qovra::kCmdNotifySchemeInvalidate, 0));

  // Taken before the stop, so that the module can still be asked whether it runs after the manager
  // has dropped it.
  orb::DRef<RecordingQueue> dms = factory.Made("dms-1");
  manager->StopMdlMgr();
  // Each waiting request gets the code of its own kind: 20 for the parked device request, 21 for
  // the alarm request.
  EXPECT_EQ(20, ResultOf(Qovra::kCmdPtzDirection, parked));
  EXPECT_EQ(21, ResultOf(Qovra::kCmdNotifySchemeInvalidate, fan));
  EXPECT_FALSE(dms->IsRunning());
  EXPECT_EQ(0u, manager->DmsModuleCount());
  EXPECT_EQ(0u, manager->AdsModuleCount());
  // A second stop finds nothing left.
  manager->StopMdlMgr();

  // Started again (a re-login), the new lists rebuild the modules.
  factory.ForgetAll();
  // The manager can be started again after StopMdlMgr(). With the factory's map emptied, the
  // module found below must have been made since.
  ASSERT_EQ(0, manager->Start());
  GiveList(Qovra::kServerTypeDms, {"dms-1"});
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return manager->DmsModuleCount() == 1; }));
  ASSERT_TRUE(factory.Made("dms-1"));
  // The test never starts a server module itself, so a running one was started by the manager.
  EXPECT_TRUE(factory.Made("dms-1")->IsRunning());
}

TEST_F(ServerMgrTest, RemovedDeviceIsAskedForAgain) {
  factory.Enable(Qovra::kServerTypeDms);
  GiveList(Qovra::kServerTypeDms, {"dms-1"});
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return manager->DmsModuleCount() == 1; }));
  SendPtz("D6$1$0$1");
  orb::DRef<QOVRAMessage> q = NextLookup();
  ASSERT_TRUE(q);
  // Read from the manager's own lookup, so the test need not assume how a channel id is turned
  // into a device id.
  const std::string device = q->GetBodyAs<Qovra::QueryDevServerMsg>()->m_deviceId;
  AnswerLookup("dms-1");
  // The request reaching the module shows that the manager has taken in the lookup's answer, so
  // there is a known device to remove.
  ASSERT_TRUE(factory.Made("dms-1")->WaitFor(Qovra::kCmdPtzDirection, 0));

  orb::DRef<QOVRAMessage> removed = QOVRAMessage::Create(Qovra::kCmdOrgChange);
  auto* change = removed->GetBodyAs<Qovra::OrgChangeMsg>();
  change->m_changeType = 3;
  orb::DFieldCopy(change->m_text, device.c_str());
  // Posted without a sender, as a notice that expects no answer. It is queued ahead of the next
  // request, so the device is forgotten by the time that request is handled.
  ASSERT_EQ(0, QOVRAMessage::Post(removed.Get(), manager.Get(), nullptr, false));
  SendPtz("D6$1$0$1");
  EXPECT_TRUE(NextLookup());
  // The answered lookup and the new one. Had the device still been known, the count would have
  // stayed at 1.
  EXPECT_EQ(2u, Lookups());
}

}  // namespace
