// The management-server client against a scripted server on loopback:
// login and its failures, heartbeats, the loss of the connection with the
// re-login cycle, logout, and the matching of answers to waiting requests.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/d_timer_handler.h"
#include "base/d_timer_mgr.h"
#include "support/fake_clock.h"
#include "cms_test_env.h"
#include "cms_test_peer.h"
#include "core/ptz_msgs.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "protocol/messages/client/cfl_cu_message.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"

namespace {

using cmstest::Answer;
using cmstest::CmsFixture;
using cmstest::CmsTestPeer;
using Qovra::kCmdCmsClose;
using Qovra::kCmdGetGroup;
using Qovra::kCmdLogin;
using Qovra::kCmdLogout;
using Qovra::kMsgKindNotify;
using Qovra::LoginMsg;

constexpr uint32_t kUserId = 27;

std::string LoginAnswer(CFLMessage& request, uint32_t expires = 30, int32_t status = 200) {
  return Answer<CFLCULoginResponse>(request, [&](CFLCULoginResponse& m) {
    m.m_id = kUserId;
    m.m_expires = expires;
    m.CFLMessage::m_session = 9;
    m.Http().m_status = status;
  });
}

// Answers logins (keep-alive expires), logouts and heartbeats.
CmsTestPeer::Responder PlatformResponder(uint32_t expires = 30) {
  return [expires](CFLMessage& request) -> std::string {
    switch (request.m_operation) {
      case 41:
        return LoginAnswer(request, expires);
      case 42:
        return Answer<CFLCULogoutResponse>(request);
      case 43:
        return Answer<CFLCUHeartBeatResponse>(request, [](CFLCUHeartBeatResponse& m) {
          m.m_unit = 1;
          m.m_time = 5;
          m.m_expires = 30;
        });
      default:
        return std::string();
    }
  };
}

// A timer beside the module's: the timer thread fires in deadline order, so
// once it has fired every module timer due before it has fired too.
class TimerProbe : public orb::DRefObj, public orb::DTimerHandler {
 public:
  TimerProbe() : orb::DTimerHandler(this) {}
  int32_t OnTimer(int32_t) override {
    m_fired.store(true);
    return 0;
  }
  bool Fired() const { return m_fired.load(); }

 private:
  ~TimerProbe() override = default;
  std::atomic<bool> m_fired{false};
};

class CmsClientTest : public CmsFixture {
 protected:
  // Moves the clock on by ms and returns once the module's timers due by
  // then have fired and the worker has handled what they posted (a request
  // of a configuration that is not served queues behind it and changes
  // nothing).
  void AdvanceAndSettle(qovra_test::OffsetClock& clock, int32_t ms) {
    orb::DRef<TimerProbe> probe(new TimerProbe());
    const int32_t id = world.timers.RegisterHandler(probe.Get());
    ASSERT_GT(id, 0);
    ASSERT_EQ(0, world.timers.SetTimer(id, ms));
    clock.Advance(ms);
    EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return probe->Fired(); }));
    world.timers.KillTimer(id);
    EXPECT_EQ(32, ResultOf(Qovra::kCmdGetConfigInfo,
                           Send<Qovra::GetConfigInfoMsg>(Qovra::kCmdGetConfigInfo,
                                                         [](Qovra::GetConfigInfoMsg& b) {
                                                           b.m_configType = 1;
                                                         })));
  }

  // A login that the peer accepts; the test fails when it does not.
  void LogIn(uint32_t expires = 30) {
    peer.SetResponder(PlatformResponder(expires));
    const int32_t seq = SendLogin(peer.Port());
    ASSERT_EQ(0, ResultOf(kCmdLogin, seq));
    ASSERT_TRUE(module->IsLoggedIn());
  }

  CmsTestPeer peer;
};

TEST_F(CmsClientTest, LoginOnTheWireAndItsAnswer) {
  peer.SetResponder(PlatformResponder());
  const int32_t seq = SendLogin(peer.Port());
  ASSERT_EQ(0, ResultOf(kCmdLogin, seq));
  orb::DRef<Qovra::QOVRAMessage> answer = world.callback->WaitFor(kCmdLogin, 1, seq);
  EXPECT_EQ(static_cast<int32_t>(kUserId), answer->GetBodyAs<LoginMsg>()->m_userId);
  EXPECT_TRUE(module->IsLoggedIn());
  EXPECT_GT(module->GetHeartbeatTimerId(), 0);
  EXPECT_EQ(0, module->GetReconnectTimerId());
  EXPECT_EQ(kUserId, module->GetSessionId());
  EXPECT_EQ(9u, module->GetSessionNumber());
  // The host's request took sequence 101; the server request the next one.
  const std::string body = "id=0&username=admin&password=s3cret";
  const std::string golden = "POST http://127.0.0.1:" + std::to_string(peer.Port()) +
                             "/cuLogin HTTP/1.1\r\n"
                             "Content-Length: 35\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "CFL_Asynch:operation=cuLogin&session=0&sequence=102&unit=OP_CLIENT&id=0\r\n"
                             "\r\n" +
                             body;
  // The server-list and FTP questions follow the login on the wire.
  EXPECT_EQ(golden, peer.Received().substr(0, golden.size()));
}

TEST_F(CmsClientTest, LoginFailures) {
  // Nothing listening: the engine reports the end at once.
  EXPECT_EQ(4, ResultOf(kCmdLogin, SendLogin(cmstest::ClosedPort())));
  EXPECT_EQ(0, module->GetReconnectTimerId());

  // A status outside 200..299 answers 1000000 + status.
  peer.SetResponder([](CFLMessage& request) { return LoginAnswer(request, 30, 404); });
  EXPECT_EQ(1000404, ResultOf(kCmdLogin, SendLogin(peer.Port())));
  EXPECT_FALSE(module->IsLoggedIn());

  // The server closes before answering.
  peer.SetResponder([this](CFLMessage&) {
    peer.CloseConnection();
    return std::string();
  });
  EXPECT_EQ(4, ResultOf(kCmdLogin, SendLogin(peer.Port())));
  EXPECT_FALSE(module->IsLoggedIn());
  EXPECT_EQ(0, module->GetReconnectTimerId());

  // Credentials the form cannot carry never reach the wire.
  const int32_t connections = peer.Connections();
  EXPECT_EQ(2, ResultOf(kCmdLogin, SendLogin(peer.Port(), "admin", "pw&id=5")));
  EXPECT_EQ(2, ResultOf(kCmdLogin, SendLogin(peer.Port(), "ad\r\nmin", "pw")));
  EXPECT_EQ(connections, peer.Connections());

  EXPECT_EQ(6, ResultOf(kCmdLogout, Send<Qovra::LogoutMsg>(kCmdLogout, nullptr)));
}

TEST_F(CmsClientTest, StatusOutsideThreeDigitsIsAMalformedAnswer) {
  // 2147483647 is where the status parser saturates an overlong number.
  for (const int32_t status : {2147483647, 1000, 99}) {
    peer.SetResponder([status](CFLMessage& request) { return LoginAnswer(request, 30, status); });
    EXPECT_EQ(51, ResultOf(kCmdLogin, SendLogin(peer.Port()))) << status;
    EXPECT_FALSE(module->IsLoggedIn()) << status;
  }
  // The bounds are still statuses.
  peer.SetResponder([](CFLMessage& request) { return LoginAnswer(request, 30, 999); });
  EXPECT_EQ(1000999, ResultOf(kCmdLogin, SendLogin(peer.Port())));
}

// A module whose engine refuses every send.
class SendRefusingCmsClient : public Qovra::CMSClientMdl {
 public:
  using Qovra::CMSClientMdl::CMSClientMdl;

 protected:
  // First, as every session does: the engine's threads call through the
  // object being torn down.
  ~SendRefusingCmsClient() override { DetachHandler(); }
  int32_t SendPiece(const char*, int32_t) override { return -1; }
};

TEST_F(CmsClientTest, LoginThatCannotBeSentClosesItsConnection) {
  module->Stop();
  module = new SendRefusingCmsClient(&env);
  holder = module;
  ASSERT_EQ(0, module->Start());
  EXPECT_EQ(4, ResultOf(kCmdLogin, SendLogin(peer.Port())));
  EXPECT_LT(module->GetSid(), 0);
  EXPECT_FALSE(module->IsLoggedIn());
  // What reached the server is ended too.
  EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return peer.ClientCloses() == peer.Connections(); }));
}

TEST_F(CmsClientTest, SecondLoginWhileLoggedInLeavesTheSession) {
  LogIn();
  EXPECT_EQ(5, ResultOf(kCmdLogin, SendLogin(peer.Port())));
  EXPECT_TRUE(module->IsLoggedIn());
  EXPECT_EQ(1, peer.Connections());
  EXPECT_EQ(1u, peer.Count(41));
}

TEST(CmsHeartbeatPeriod, TwoThirdsOfTheKeepAliveWithinBounds) {
  const struct {
    uint32_t expires;
    int32_t period;
  } cases[] = {
      {0, 0},         {1, 1000},           {2, 1333},
      {30, 20000},    {60, 40000},         {129600, 86400000},
      {2147484, 86400000}, {4294967295u, 86400000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.period, Qovra::CmsSession::HeartbeatPeriodMs(c.expires)) << c.expires;
  }
}

TEST_F(CmsClientTest, HeartbeatsCarryTheUserAndTheLoginAge) {
  qovra_test::OffsetClock clock;
  LogIn(30);
  // 125 s on: the 20 s timer is late and fires once.
  clock.Advance(125000);
  ASSERT_TRUE(peer.WaitForRequests(43, 1));
  orb::DRef<CFLMessage> beat = peer.Request(43, 0);
  auto* heartbeat = CFLMessageCast<CFLCUHeartBeatRequest>(beat.Get());
  ASSERT_NE(heartbeat, nullptr);
  EXPECT_EQ(kUserId, heartbeat->m_id);
  EXPECT_GE(heartbeat->m_expires, 125u);
  EXPECT_LE(heartbeat->m_expires, 127u);
  EXPECT_EQ(9u, heartbeat->CFLMessage::m_session);
  EXPECT_EQ(kUserId, heartbeat->CFLMessage::m_id);
}

TEST_F(CmsClientTest, NoHeartbeatForAKeepAliveOfZero) {
  LogIn(0);
  EXPECT_EQ(0, module->GetHeartbeatTimerId());
}

TEST_F(CmsClientTest, LostConnectionReloginAndHeartbeatsAgain) {
  qovra_test::OffsetClock clock;
  LogIn(30);
  // A load in flight when the connection goes is answered at once.
  const int32_t load = Send<Qovra::GetGroupMsg>(kCmdGetGroup, [](Qovra::GetGroupMsg& b) {
    orb::DFieldCopy(b.m_coding, "001");
    b.m_level = -1;
  });
  ASSERT_TRUE(peer.WaitForRequests(2003, 1));
  peer.CloseConnection();

  ASSERT_TRUE(world.callback->WaitFor(kCmdCmsClose, kMsgKindNotify));
  EXPECT_EQ(4, ResultOf(kCmdGetGroup, load));
  EXPECT_FALSE(module->IsLoggedIn());
  EXPECT_GT(module->GetReconnectTimerId(), 0);
  EXPECT_EQ(0, module->GetHeartbeatTimerId());
  EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return !world.pcs->IsRunning(); }));
  EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return !world.serverMgr->IsRunning(); }));

  // The re-login period passes: a new connection and a login with the kept
  // credentials.
  clock.Advance(10000);
  ASSERT_TRUE(peer.WaitForRequests(41, 2));
  EXPECT_EQ(2, peer.Connections());
  auto* login = CFLMessageCast<CFLCULoginRequest>(peer.Request(41, 1).Get());
  ASSERT_NE(login, nullptr);
  EXPECT_STREQ("admin", login->m_username);
  EXPECT_STREQ("s3cret", login->m_password);

  // The host hears of it, without the password.
  orb::DRef<Qovra::QOVRAMessage> status = world.callback->WaitFor(kCmdLogin, kMsgKindNotify);
  ASSERT_TRUE(status);
  auto* notice = status->GetBodyAs<LoginMsg>();
  EXPECT_EQ(static_cast<int32_t>(kUserId), notice->m_userId);
  EXPECT_STREQ("admin", notice->m_userName);
  EXPECT_STREQ("", notice->m_password);
  EXPECT_TRUE(module->IsLoggedIn());
  EXPECT_EQ(0, module->GetReconnectTimerId());
  EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return world.pcs->IsRunning(); }));
  EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return world.serverMgr->IsRunning(); }));

  // Heartbeats run on the new session.
  clock.Advance(20000);
  EXPECT_TRUE(peer.WaitForRequests(43, 1));
}

TEST_F(CmsClientTest, LogoutStopsTheReloginCycle) {
  qovra_test::OffsetClock clock;
  LogIn();
  EXPECT_EQ(0, ResultOf(kCmdLogout, Send<Qovra::LogoutMsg>(kCmdLogout, nullptr)));
  EXPECT_FALSE(module->IsLoggedIn());
  peer.CloseConnection();
  ASSERT_TRUE(CmsTestPeer::WaitUntil([&] { return module->GetSid() < 0; }));
  EXPECT_EQ(0, module->GetReconnectTimerId());
  EXPECT_EQ(0u, world.callback->Count(kCmdCmsClose, kMsgKindNotify));
  AdvanceAndSettle(clock, 30000);
  EXPECT_LT(module->GetSid(), 0);
  EXPECT_EQ(1, peer.Connections());
}

TEST_F(CmsClientTest, LogoutWhileReconnectingEndsTheCycle) {
  qovra_test::OffsetClock clock;
  LogIn();
  peer.CloseConnection();
  ASSERT_TRUE(world.callback->WaitFor(kCmdCmsClose, kMsgKindNotify));
  ASSERT_GT(module->GetReconnectTimerId(), 0);
  EXPECT_EQ(6, ResultOf(kCmdLogout, Send<Qovra::LogoutMsg>(kCmdLogout, nullptr)));
  EXPECT_EQ(0, module->GetReconnectTimerId());
  AdvanceAndSettle(clock, 30000);
  EXPECT_LT(module->GetSid(), 0);
  EXPECT_EQ(1, peer.Connections());
}

TEST_F(CmsClientTest, AnswerOfAnotherOperationIsNotCopied) {
  // The first answer carries the login's sequence but another operation,
  // the second is unknown to the client; only the third is the login's.
  peer.SetResponder([](CFLMessage& request) -> std::string {
    if (request.m_operation != 41) return std::string();
    CFLCUGetOrgTreeRequest other;
    other.m_sequence = request.m_sequence;
    CFLCULoginRequest unknown;
    unknown.m_sequence = request.m_sequence + 1000;
    return cmstest::BodyAnswer(other, "<Organization/>") + LoginAnswer(unknown) +
           LoginAnswer(request);
  });
  const int32_t seq = SendLogin(peer.Port());
  ASSERT_EQ(0, ResultOf(kCmdLogin, seq));
  EXPECT_EQ(static_cast<int32_t>(kUserId),
            world.callback->WaitFor(kCmdLogin, 1, seq)->GetBodyAs<LoginMsg>()->m_userId);
  EXPECT_EQ(1u, world.callback->Count(kCmdLogin, 1));
}

TEST_F(CmsClientTest, StaleCloseDoesNotFailAFreshLogin) {
  // The first login is refused (its socket stays); the second one opens a
  // new socket and closes the first, whose end arrives while the second
  // login waits.
  peer.SetResponder([](CFLMessage& request) -> std::string {
    if (request.m_operation == 41 && request.m_sequence < 103) return LoginAnswer(request, 30, 500);
    return std::string();
  });
  EXPECT_EQ(1000500, ResultOf(kCmdLogin, SendLogin(peer.Port())));
  const int32_t staleSid = module->GetSid();
  ASSERT_GE(staleSid, 0);
  const int32_t seq = SendLogin(peer.Port());
  ASSERT_TRUE(peer.WaitForRequests(41, 2));
  ASSERT_NE(staleSid, module->GetSid());
  // The first socket's end as the engine reports it, queued ahead of the
  // answer whenever the engine's own report comes.
  orb::DRef<Qovra::QOVRAMessage> staleClose = Qovra::QOVRAMessage::Create(kCmdCmsClose);
  ASSERT_TRUE(staleClose);
  staleClose->GetBody()->m_seq = staleSid;
  ASSERT_EQ(0, Qovra::QOVRAMessage::Post(staleClose.Get(), module, nullptr, false));
  peer.Send(LoginAnswer(*peer.Request(41, 1)));
  EXPECT_EQ(0, ResultOf(kCmdLogin, seq));
  EXPECT_TRUE(module->IsLoggedIn());
}

TEST_F(CmsClientTest, StopWhileReconnectingReleasesTheModule) {
  LogIn();
  peer.CloseConnection();
  ASSERT_TRUE(world.callback->WaitFor(kCmdCmsClose, kMsgKindNotify));
  ASSERT_GT(module->GetReconnectTimerId(), 0);
  // TearDown stops it and checks that only the test's reference is left.
}

TEST_F(CmsClientTest, UntrustworthyFramingEndsTheConnection) {
  LogIn();
  // Garbage is stepped over; a Content-Length past any sane size breaks the
  // stream, and the connection is treated as lost.
  peer.Send("\x01\x02 not a message\r\n");
  peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n");
  ASSERT_TRUE(peer.WaitForClientCloses(1));
  ASSERT_TRUE(world.callback->WaitFor(kCmdCmsClose, kMsgKindNotify));
  EXPECT_FALSE(module->IsLoggedIn());
  EXPECT_GT(module->GetReconnectTimerId(), 0);
}

TEST_F(CmsClientTest, FunctionMessagesBecomeTreeChanges) {
  LogIn();
  const struct {
    int16_t code;
    uint64_t param1;
    int32_t changeType;  // 0: no change request
  } cases[] = {{2, 0, 10}, {10, 0, 6}, {7, 0, 3}, {234, 0, 3}, {17, 0, 12}, {1, 0, 0}, {99, 0, 0}};
  size_t expected = 0;
  for (const auto& c : cases) {
    CFLCUMessageRequest push;
    push.m_code = c.code;
    push.m_param1 = c.param1;
    std::snprintf(push.m_msg1, sizeof(push.m_msg1), "%s", "001009");
    std::snprintf(push.m_msg2, sizeof(push.m_msg2), "%s", ",001010");
    push.m_sequence = 7;
    peer.Send(cmstest::EncodedText(push));
    if (c.changeType == 0) continue;
    orb::DRef<Qovra::QOVRAMessage> change =
        world.callback->WaitForNth(Qovra::kCmdOrgChange, Qovra::kMsgKindResponse, expected++);
    ASSERT_TRUE(change) << c.code;
    auto* body = change->GetBodyAs<Qovra::OrgChangeMsg>();
    EXPECT_EQ(c.changeType, body->m_changeType) << c.code;
    EXPECT_STREQ("001009,001010", body->m_text) << c.code;
    EXPECT_EQ(0, body->m_result) << c.code;
  }
  // The device status goes to the host as a notice.
  CFLCUMessageRequest status;
  status.m_code = 76;
  status.m_param2 = 0x102;
  std::snprintf(status.m_msg1, sizeof(status.m_msg1), "%s", "dev9");
  peer.Send(cmstest::EncodedText(status));
  orb::DRef<Qovra::QOVRAMessage> notice =
      world.callback->WaitFor(Qovra::kCmdDevStatusNotify, kMsgKindNotify);
  ASSERT_TRUE(notice);
  EXPECT_STREQ("dev9", notice->GetBodyAs<Qovra::DevStatusNotifyMsg>()->m_deviceId);
  EXPECT_EQ(2, notice->GetBodyAs<Qovra::DevStatusNotifyMsg>()->m_status);
  EXPECT_EQ(expected, world.callback->Count(Qovra::kCmdOrgChange, Qovra::kMsgKindResponse));
}

// Pushes that would change the tree (10), reach the host (76) and make the
// client ask the server again (90), each as the wire carries it.
std::string TreeStatusRequeryPushes(const char* device) {
  std::string pushes;
  for (uint16_t code : {10, 76, 90}) {
    CFLCUMessageRequest push;
    push.m_code = code;
    push.m_param1 = code == 90 ? 4 : 0;
    push.m_param2 = 0x101;
    orb::DFieldCopy(push.m_msg1, device);
    push.m_sequence = 7;
    pushes += cmstest::EncodedText(push);
  }
  return pushes;
}

TEST_F(CmsClientTest, PushesOutsideTheSessionAreDropped) {
  // Before the login answer, and after the logout on the connection the
  // logout leaves open: the pushes come ahead of the answer on the stream,
  // so they are handled once the answer is.
  CmsTestPeer::Responder platform = PlatformResponder();
  peer.SetResponder([platform](CFLMessage& request) -> std::string {
    if (request.m_operation == 41 || request.m_operation == 42) {
      return TreeStatusRequeryPushes("dev9") + platform(request);
    }
    return platform(request);
  });
  ASSERT_EQ(0, ResultOf(kCmdLogin, SendLogin(peer.Port())));
  ASSERT_TRUE(module->IsLoggedIn());
  // The login's own questions are out once the last FTP question is: the
  // server lists are the four every login asks, no more.
  ASSERT_TRUE(peer.WaitForRequests(371, 3));
  EXPECT_EQ(4u, peer.Count(156));
  EXPECT_EQ(0, ResultOf(kCmdLogout, Send<Qovra::LogoutMsg>(kCmdLogout, nullptr)));
  // What a served push would have posted to the module is handled before
  // a request posted now.
  EXPECT_EQ(32, ResultOf(Qovra::kCmdGetConfigInfo,
                         Send<Qovra::GetConfigInfoMsg>(Qovra::kCmdGetConfigInfo,
                                                       [](Qovra::GetConfigInfoMsg& b) { b.m_configType = 1; })));
  EXPECT_EQ(0u, world.callback->Count(Qovra::kCmdDevStatusNotify, kMsgKindNotify));
  EXPECT_EQ(0u, world.callback->Count(Qovra::kCmdOrgChange, Qovra::kMsgKindResponse));
  EXPECT_EQ(4u, peer.Count(156));
  EXPECT_EQ(0u, peer.Count(2022));

  // Inside the session the same pushes are served.
  peer.SetResponder(platform);
  LogIn();
  peer.Send(TreeStatusRequeryPushes("dev9"));
  EXPECT_TRUE(world.callback->WaitFor(Qovra::kCmdDevStatusNotify, kMsgKindNotify));
  EXPECT_TRUE(world.callback->WaitFor(Qovra::kCmdOrgChange, Qovra::kMsgKindResponse));
  EXPECT_TRUE(peer.WaitForRequests(156, 9));
}

// The watchdog: a heartbeat tick (a 20 s period for a keep-alive of 30)
// moved forward by the clock, once the previous tick's heartbeat is out.
class CmsWatchdogTest : public CmsClientTest {
 protected:
  // silent: the heartbeat periods without a message the module counts once
  // the tick's heartbeat is out (and, when the server answers, its answer
  // is in).
  void Tick(qovra_test::OffsetClock& clock, size_t heartbeats, int32_t silent) {
    clock.Advance(20000);
    ASSERT_TRUE(peer.WaitForRequests(43, heartbeats)) << heartbeats;
    EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return module->GetSilentPeriods() == silent; }))
        << heartbeats << " " << module->GetSilentPeriods();
  }
  // A load the server never answers, parked while the session lives.
  int32_t SendLoad() {
    // Counted before the send: the request may reach the peer before the
    // send returns.
    const size_t loads = peer.Count(2003);
    const int32_t seq = Send<Qovra::GetGroupMsg>(kCmdGetGroup, [](Qovra::GetGroupMsg& b) {
      orb::DFieldCopy(b.m_coding, "001");
      b.m_level = -1;
    });
    EXPECT_TRUE(peer.WaitForRequests(2003, loads + 1));
    return seq;
  }
  // The session was taken for lost: as a closed connection, and a re-login
  // follows on a new connection.
  void ExpectLostThenRelogin(qovra_test::OffsetClock& clock, int32_t load) {
    ASSERT_TRUE(world.callback->WaitFor(kCmdCmsClose, kMsgKindNotify));
    EXPECT_EQ(4, ResultOf(kCmdGetGroup, load));
    EXPECT_FALSE(module->IsLoggedIn());
    EXPECT_EQ(0, module->GetHeartbeatTimerId());
    EXPECT_GT(module->GetReconnectTimerId(), 0);
    EXPECT_TRUE(peer.WaitForClientCloses(1));
    peer.SetResponder(PlatformResponder());
    clock.Advance(10000);
    ASSERT_TRUE(peer.WaitForRequests(41, 2));
    EXPECT_TRUE(CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
    EXPECT_EQ(2, peer.Connections());
    EXPECT_EQ(1u, world.callback->Count(kCmdCmsClose, kMsgKindNotify));
  }
};

TEST_F(CmsWatchdogTest, HeartbeatAnswersKeepTheSession) {
  qovra_test::OffsetClock clock;
  LogIn(30);
  for (size_t n = 1; n <= 5; ++n) Tick(clock, n, 0);
  // The fifth heartbeat was sent after four silent periods would have ended
  // a stalled session.
  EXPECT_TRUE(module->IsLoggedIn());
  EXPECT_EQ(0u, world.callback->Count(kCmdCmsClose, kMsgKindNotify));
  EXPECT_EQ(1, peer.Connections());
}

TEST_F(CmsWatchdogTest, StalledServerAfterLoginIsLostAfterThreeSilentPeriods) {
  qovra_test::OffsetClock clock;
  LogIn(30);
  // The server stops answering; the connection stays up.
  peer.SetResponder(nullptr);
  const int32_t load = SendLoad();
  Tick(clock, 1, 1);
  Tick(clock, 2, 2);
  EXPECT_TRUE(module->IsLoggedIn());
  EXPECT_EQ(0u, world.callback->Count(kCmdCmsClose, kMsgKindNotify));
  // The third silent period ends the session instead of a third heartbeat.
  clock.Advance(20000);
  ExpectLostThenRelogin(clock, load);
  EXPECT_EQ(2u, peer.Count(43));
}

TEST_F(CmsWatchdogTest, BodyThatNeverCompletesIsALostSession) {
  qovra_test::OffsetClock clock;
  LogIn(30);
  // The answer's head promises more than ever comes: every later answer
  // (the heartbeats') runs into its body.
  peer.SetResponder([](CFLMessage& request) -> std::string {
    switch (request.m_operation) {
      case 2003: {
        const std::string whole = cmstest::BodyAnswer(request, std::string(100000, 'x'));
        return whole.substr(0, whole.size() - 100000 + 7);
      }
      case 43:
        return Answer<CFLCUHeartBeatResponse>(request);
      default:
        return std::string();
    }
  });
  const int32_t load = SendLoad();
  Tick(clock, 1, 1);
  Tick(clock, 2, 2);
  clock.Advance(20000);
  ExpectLostThenRelogin(clock, load);
  // The new connection frames its stream afresh.
  peer.SetResponder([](CFLMessage& request) -> std::string {
    if (request.m_operation == 2003) return cmstest::BodyAnswer(request, "<Organization/>");
    return PlatformResponder()(request);
  });
  EXPECT_EQ(0, ResultOf(kCmdGetGroup, SendLoad()));
}

}  // namespace
