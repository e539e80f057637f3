// The device-server client against a scripted device server on loopback:
// login and the session number, the commands' wire forms, the answers and
// their failures, the server's pushes, and the loss of the connection with
// the reconnect.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/gbt_msgs.h"
#include "core/intelligent_msgs.h"
#include "core/ptz_msgs.h"
#include "core/server_conn_msgs.h"
#include "modules/dms/dms_client_mdl.h"
#include "protocol/messages/client/cfl_cu_connect_to_dms.h"
#include "protocol/messages/client/cfl_cu_device_status.h"
#include "protocol/messages/client/cfl_cu_ivs.h"
#include "protocol/messages/client/cfl_cu_ptz.h"
#include "protocol/messages/client/cfl_cu_ptz_arrange.h"
#include "protocol/messages/client/cfl_cu_ptz_notify.h"
#include "protocol/messages/extended/cfl_option_message.h"
#include "server_link_test_env.h"

namespace {

using cmstest::Answer;
using cmstest::BodyAnswer;
using namespace Qovra;

// The literal request strings below repeat this number as clientid=27 and id=27, and the session
// number as session=77, so changing either constant means changing those strings too.
constexpr uint32_t kUserId = 27;
constexpr uint32_t kSessionNumber = 77;

// Channel ids end in the index that goes on the wire: D1$1$0$3 is sent as device D1, channel 3.
// The large indexes sit on limits the tests probe: 300 does not fit one byte, 999 is the largest
// three-digit number and 1000 is one past it. Camera 9 and alarm input 8 are absent on purpose,
// because tests use them as unknown channels. Adding them here would break those tests.
const char kTree[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Organization>
  <Devices MaxDevID="2000">
    <Device id="D1" status="2">
      <UnitNodes type="1" index="0">
        <Channel id="D1$1$0$3" channelType="1"/><Channel id="D1$1$0$300" channelType="1"/>
      </UnitNodes>
      <UnitNodes type="3" index="0">
        <Channel id="D1$3$0$7"/><Channel id="D1$3$0$12"/>
        <Channel id="D1$3$0$999"/><Channel id="D1$3$0$1000"/>
      </UnitNodes>
      <UnitNodes type="4" index="0"><Channel id="D1$4$0$2"/></UnitNodes>
    </Device>
  </Devices>
  <Department coding="001" name="root"><Device id="D1"/></Department>
</Organization>)";

// Builds the login answer for one request. The session number is filled in whatever the status is,
// so with a status such as 401 only the status tells the client that it was refused.
std::string LoginAnswer(CFLMessage& request, int32_t status = 200) {
  return Answer<CFLCUConnectToDMSResponse>(request, [&](CFLCUConnectToDMSResponse& m) {
    m.m_session = kSessionNumber;
    m.Http().m_status = status;
  });
}

// The fixture most tests here share: it starts one client for server DMS1 against the scripted
// peer. Starting the module does not connect it. A test first sets its answers, then calls LogIn
// or ChangeServer, so that the very first request already meets the script the test wants.
class DmsClientTest : public linktest::LinkFixture<DMSClientMdl> {
 protected:
  // The tree and the login script are in place before the module starts. ModuleEnv is called here
  // and not in a constructor, because a derived fixture's override and the environment member it
  // returns exist only once the whole object is built.
  void SetUp() override {
    LinkFixture::SetUp();
    LoadTree(kTree);
    // Logins are accepted, every other request is answered by answer.
    AnswerLogins(CFLCUConnectToDMSRequest::kOperation, [](CFLMessage& r, int32_t status) { return LoginAnswer(r, status); });
    StartModule(new DMSClientMdl(ModuleEnv(), "DMS1", kUserId, "admin"));
  }
  // The environment the module is made with.
  virtual Qovra::QOVRAModuleEnv* ModuleEnv() { return &env; }

  void LogIn() { LogInToPeer("DMS1"); }

  // The cases' tables reach these.
 public:
  // Sends a command addressed to DMS1 and the given channel, and returns the sequence number by
  // which ResultOf and AnswerOf find the reply. The two ids are written before fill runs, so fill
  // adds to the body and could also replace them. A null fill leaves the other fields as the body
  // starts out.
  template <class Body>
  int32_t SendPtz(int32_t cmd, const char* channel, const std::function<void(Body&)>& fill) {
    return Send<Body>(cmd, [&](Body& b) {
      orb::DFieldCopy(b.m_serverId, "DMS1");
      orb::DFieldCopy(b.m_cameraId, channel);
      if (fill) fill(b);
    });
  }
};

// ------------------------------------------------------------ life cycle

TEST_F(DmsClientTest, LogsInAndStampsTheSessionNumberOnLaterRequests) {
  // The PTZ response goes back with nothing set by the test, and the command is still expected to
  // end with result 0.
  answer = [](CFLMessage& r) { return Answer<CFLCUPtzResponse>(r); };
  LogIn();
  EXPECT_EQ("clientid=27&extend=1&clientname=admin&token=0",
            BodyOf(CFLCUConnectToDMSRequest::kOperation));
  // A login that succeeds at once needs no retry, so the reconnect id is 0 while the heartbeat
  // timer runs.
  EXPECT_EQ(0, module->GetReconnectTimerId());
  EXPECT_GT(module->GetHeartbeatTimerId(), 0);

  const int32_t seq = SendPtz<PtzDirectionMsg>(kCmdPtzDirection, "D1$1$0$3", [](PtzDirectionMsg& b) {
    b.m_direction = 1;
    b.m_step = 300;  // the wire's byte keeps the low 8 bits
  });
  EXPECT_EQ(0, ResultOf(kCmdPtzDirection, seq));
  // The single step of 300 becomes 300 - 256 = 44 and is sent as both stepX and stepY. The device
  // and the channel number are both taken from the camera id D1$1$0$3.
  EXPECT_EQ("direct=1&stepX=44&stepY=44&clientid=27&channelno=3&id=D1&extend=1&stop=0",
            BodyOf(CFLCUPtzRequest::kOperation));
  const std::string received = peer.Received();
  const std::string line = "POST http://127.0.0.1:" + std::to_string(peer.Port()) + "/cuPtz HTTP/1.1";
  EXPECT_NE(std::string::npos, received.find(line)) << received;
  // Session 77 comes from the login answer, which shows that later requests carry it. The sequence
  // expected is the world's latest number, so this check holds only while nothing has drawn
  // another number since the command was sent.
  EXPECT_NE(std::string::npos,
            received.find("CFL_Asynch:operation=cuPtz&session=77&sequence=" +
                          std::to_string(world.seq.load()) + "&unit=OP_CLIENT&id=27"))
      << received;
}

TEST_F(DmsClientTest, CommandsOutsideALoggedInSessionOfItsServer) {
  // Not logged in yet: nothing is sent.
  ChangeServer(1, "DMS1", {cmstest::ClosedPort()});
  EXPECT_EQ(20, ResultOf(kCmdPtzDirection, SendPtz<PtzDirectionMsg>(kCmdPtzDirection, "D1$1$0$3", nullptr)));
  // This responder treats every request as a login. That is enough here, because no command of
  // this test may reach the peer, as the count at the end checks.
  peer.SetResponder([](CFLMessage& r) { return LoginAnswer(r); });
  ChangeServer(3, "DMS1", {peer.Port()});
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  EXPECT_EQ(0, module->GetReconnectTimerId());
  // Another server's command, a command the module does not serve, none.
  const int32_t other = Send<PtzDirectionMsg>(kCmdPtzDirection, [](PtzDirectionMsg& b) {
    orb::DFieldCopy(b.m_serverId, "DMS2");
    orb::DFieldCopy(b.m_cameraId, "D1$1$0$3");
  });
  EXPECT_EQ(20, ResultOf(kCmdPtzDirection, other));
  // A command the module does not serve gets 50, not the 20 used for a missing session or a
  // foreign server. Callers can tell the two apart even though this body names no server at all.
  EXPECT_EQ(50, ResultOf(kCmdPtzPointQuery, Send<PtzPointQueryMsg>(kCmdPtzPointQuery, nullptr)));
  EXPECT_EQ(0u, peer.Count(CFLCUPtzRequest::kOperation));
}

TEST_F(DmsClientTest, UnreachableServerIsRetriedUntilItLogsIn) {
  // Set before the server is announced, so that the first login is already refused.
  loginStatus = 401;
  // The first port is closed, so login requests arriving at the peer prove that the client goes on
  // to the next address in the list.
  ChangeServer(1, "DMS1", {cmstest::ClosedPort(), peer.Port()});
  // Refused logins: every period a fresh connection and a new login.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 3));
  // A lower bound and not an exact count, since the address probe opens connections of its own
  // besides those that carry the logins.
  EXPECT_GE(peer.Connections(), 3);
  EXPECT_FALSE(module->IsLoggedIn());
  EXPECT_GT(module->GetReconnectTimerId(), 0);
  loginStatus = 200;
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  // The timer id is polled separately, because a login that has succeeded does not by itself show
  // that the retry timer has been removed.
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->GetReconnectTimerId() == 0; }));
}

TEST_F(DmsClientTest, LossAnswersWaitingCallersReportsAndReconnects) {
  LogIn();
  // The server keeps the command unanswered, then drops the connection.
  const int32_t seq = SendPtz<PtzLockCameraMsg>(kCmdPtzLockCamera, "D1$1$0$3", nullptr);
  // The drop must come after the request has arrived. Otherwise the command might be refused for
  // lack of a session, which also gives 20, and the test would pass without ever having a waiting
  // caller.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUPtzArrangeRequest::kOperation, 1));
  peer.CloseConnection();
  EXPECT_EQ(20, ResultOf(kCmdPtzLockCamera, seq));
  orb::DRef<QOVRAMessage> lost = world.callback->WaitFor(kCmdDisConnectToDms, kMsgKindNotify);
  ASSERT_TRUE(lost);
  EXPECT_STREQ("DMS1", lost->GetBodyAs<DisConnectToDmsMsg>()->m_serverId);
  EXPECT_STREQ("127.0.0.1", lost->GetBodyAs<DisConnectToDmsMsg>()->m_serverIp);
  // A fresh connection and login follow by themselves.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 2));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  // Counted only after the second login, so a repeated notice raised during the reconnect would
  // show up here as well.
  EXPECT_EQ(1u, world.callback->Count(kCmdDisConnectToDms, kMsgKindNotify));
}

// An environment whose timer manager refuses every timer until allowed.
class RefusingTimersEnv : public qovra_test::TestModuleEnv {
 public:
  using TestModuleEnv::TestModuleEnv;
  // A null manager stands for the refusal. The answer depends on the moment of the call, so the
  // module gets timers later only if it asks the environment again and does not hold on to the
  // first reply.
  orb::DTimerMgr* GetTimerMgr() override {
    return allow.load() ? TestModuleEnv::GetTimerMgr() : nullptr;
  }
  // Atomic because the test changes it while the started module may be asking for timers.
  std::atomic<bool> allow{false};
};

// Runs the same client in an environment that starts without timers. That environment is built on
// the fixture's own world, so the inherited helpers still see the module's traffic and notices.
class DmsRefusedTimersTest : public DmsClientTest {
 protected:
  Qovra::QOVRAModuleEnv* ModuleEnv() override { return &refusing; }
  RefusingTimersEnv refusing{&world};
};

TEST_F(DmsRefusedTimersTest, RefusedTimersAreTriedAgainSoReconnectsNeverStop) {
  LogIn();
  // Neither timer could be registered: both ids stay 0, not an error code
  // that would pass for a running timer.
  EXPECT_EQ(0, module->GetReconnectTimerId());
  EXPECT_EQ(0, module->GetHeartbeatTimerId());
  // Timers must be allowed before the connection is dropped. In the other order the loss could
  // again find no manager, and then nothing would start the reconnect this test waits for.
  refusing.allow = true;
  peer.CloseConnection();
  // The loss registers the reconnect timer, the next login the heartbeat.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 2));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->GetHeartbeatTimerId() > 0; }));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->GetReconnectTimerId() == 0; }));
}

// Covers three notices about servers: a new address for DMS1, DMS1 added again, and one for a
// foreign id. The first two must end the running session and log in anew; the last must leave it
// alone.
TEST_F(DmsClientTest, ServerChangeEndsTheOldConnectionFirst) {
  LogIn();
  // This command is left unanswered on purpose. The change of server must answer it with 20, so
  // that its caller does not wait for a connection that is gone.
  const int32_t seq = SendPtz<PtzLockCameraMsg>(kCmdPtzLockCamera, "D1$1$0$3", nullptr);
  ASSERT_TRUE(peer.WaitForRequests(CFLCUPtzArrangeRequest::kOperation, 1));
  // The address probe opens and closes connections of its own: closes are
  // counted from here.
  const int32_t before = peer.ClientCloses();
  cmstest::CmsTestPeer second;
  // The fixture's login script belongs to its own peer, so the second server needs a responder
  // before the module is pointed at it.
  second.SetResponder([](CFLMessage& r) { return LoginAnswer(r); });
  ChangeServer(3, "DMS1", {second.Port()});
  EXPECT_EQ(20, ResultOf(kCmdPtzLockCamera, seq));
  EXPECT_TRUE(peer.WaitForClientCloses(before + 1));
  // The login request is awaited first and the logged-in state afterwards. The state alone could
  // still be that of the old session, whereas a request at the second peer can only belong to the
  // new one.
  ASSERT_TRUE(second.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 1));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  // The same id added again starts over too: a new connection and login.
  ChangeServer(1, "DMS1", {second.Port()});
  ASSERT_TRUE(second.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 2));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  // A notice for another server changes nothing.
  ChangeServer(2, "DMS9", {});
  Settle();
  EXPECT_TRUE(module->IsLoggedIn());
  // Still two logins after the pause, so the foreign notice did not cause a quick reconnect that
  // the logged-in check alone would miss.
  EXPECT_EQ(2u, second.Count(CFLCUConnectToDMSRequest::kOperation));
}

class DmsHeartbeatTest : public DmsClientTest {
 protected:
  // With 20 ms per beat, the three silent periods that end a session take about 60 ms, which lets
  // the test see a real loss without a long wait.
  int32_t HeartbeatPeriodMs() const override { return 20; }
};

TEST_F(DmsHeartbeatTest, HeartbeatsCarryTheSessionAndASilentServerIsLost) {
  // The server answers nothing but the login: after three silent periods
  // the session is over, reported, and logged in again.
  LogIn();
  // Waiting for two beats, not one, shows that the timer repeats. Operation 43 is the heartbeat
  // request, and its header is checked below because the session and the user travel there.
  ASSERT_TRUE(peer.WaitForRequests(43, 2));
  orb::DRef<CFLMessage> beat = peer.Request(43, 0);
  ASSERT_TRUE(beat);
  EXPECT_EQ(kSessionNumber, beat->m_session);
  EXPECT_EQ(kUserId, beat->m_id);
  ASSERT_TRUE(world.callback->WaitFor(kCmdDisConnectToDms, kMsgKindNotify));
  ASSERT_TRUE(peer.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 2));
}

// ------------------------------------------------------------- wire forms

struct FormCase {
  // One row of the wire table: send issues the command through the fixture, operation is the
  // number under which the peer files the request, and body is the exact form text expected. The
  // comparison is literal, so the order of the pairs and the spelling of the keys both count.
  const char* name;
  uint32_t operation;
  std::function<int32_t(DmsClientTest&)> send;
  const char* body;
};

TEST_F(DmsClientTest, FormRequestsOnTheWire) {
  // All commands get an empty body with status 200. Only the requests matter in this test, so the
  // results of the commands are not looked at.
  answer = [](CFLMessage& r) { return BodyAnswer(r, std::string(), 200); };
  LogIn();
  // Forty characters are more than the preset name can carry. The form below must contain a
  // shortened name, not an overrun or a refused command.
  const std::string longName(40, 'p');
  const FormCase cases[] = {
      {"camera operation", 75,
       [](DmsClientTest& t) {
         // The step wraps as in the direction command: 300 goes out as 44. The cameraid key is
         // sent even though it stays empty, while the channel is named by id and channelno.
         return t.SendPtz<PtzCameraOperationMsg>(kCmdPtzCameraOperation, "D1$1$0$3", [](PtzCameraOperationMsg& b) {
           b.m_operation = 4;
           b.m_operType = 2;
           b.m_step = 300;
           b.m_stop = 1;
         });
       },
       "clientid=27&operation=4&id=D1&cameraid=&channelno=3&type=2&step=44&extend=1&stop=1"},
      {"sit", 94,
       [](DmsClientTest& t) {
         return t.SendPtz<PtzSitMsg>(kCmdPtzSit, "D1$1$0$3", [](PtzSitMsg& b) {
           b.m_x = 10;
           b.m_y = 20;
           b.m_z = 30;
         });
       },
       "clientid=27&pointX=10&pointY=20&pointZ=30&channelno=3&devid=D1&extend=1&stepX=0&stepY=0&cameraid="},
      {"lock", 106,
       [](DmsClientTest& t) {
         return t.SendPtz<PtzLockCameraMsg>(kCmdPtzLockCamera, "D1$1$0$3",
                                            [](PtzLockCameraMsg& b) { b.m_command = 2; });
       },
       "clientid=27&channelno=3&command=2&timelen=0&extend=1&level=0&id=D1"},
      {"light on", 65,
       [](DmsClientTest& t) {
         // A switch has no request of its own and travels as a PTZ direction, operation 65, with
         // the switch code as direct=19. On and off are carried inverted by stop: m_on = 1 gives
         // stop=0.
         return t.SendPtz<PtzOpenOperMsg>(kCmdPtzOpenOper, "D1$1$0$3", [](PtzOpenOperMsg& b) {
           b.m_switchCode = kPtzLight;
           b.m_on = 1;
         });
       },
       "direct=19&stepX=0&stepY=0&clientid=27&channelno=3&id=D1&extend=1&stop=0"},
      {"light off", 65,
       [](DmsClientTest& t) {
         return t.SendPtz<PtzOpenOperMsg>(kCmdPtzOpenOper, "D1$1$0$3", [](PtzOpenOperMsg& b) {
           b.m_switchCode = kPtzLight;
           // The reverse of the row above: m_on = 0 gives stop=1 and everything else stays the
           // same.
           b.m_on = 0;
         });
       },
       "direct=19&stepX=0&stepY=0&clientid=27&channelno=3&id=D1&extend=1&stop=1"},
      {"preset", 78,
       [&longName](DmsClientTest& t) {
         // The point number is also cut to its low 8 bits: 261 - 256 = 5. The name goes out under
         // the key filename.
         return t.SendPtz<PtzPrePointOperMsg>(kCmdPtzPrePointOper, "D1$1$0$3", [&](PtzPrePointOperMsg& b) {
           b.m_point = 261;
           b.m_operation = 2;
           orb::DFieldCopy(b.m_name, longName.c_str());
         });
       },
       "channelno=3&type=2&point=5&clientid=27&devid=D1&extend=1&filename=ppppppppppppppppppppppppppppppp"},
      {"alarm output", 115,
       [](DmsClientTest& t) {
         // Alarm outputs are channels of the type 4 unit in the tree, so this row uses D1$4$0$2
         // and sends channelno=2. A camera id would be refused before sending.
         return t.SendPtz<PtzCtrlOutMsg>(kCmdPtzCtrlOut, "D1$4$0$2", [](PtzCtrlOutMsg& b) { b.m_command = 0; });
       },
       "id=D1&channelno=2&clientid=27&command=0"},
      {"ivs rule", 148,
       [](DmsClientTest& t) {
         // This request spells its channel key channelnum, unlike the others. With no rule name
         // given, the key is still sent with an empty value.
         return t.SendPtz<GetIvsRuleMsg>(kCmdGetIvsRule, "D1$1$0$3", nullptr);
       },
       "id=D1&channelnum=3&clientid=27&ruleName="},
      {"person count", 329,
       [](DmsClientTest& t) {
         // The two time keys differ in case, startTime and endtime. Making them uniform would
         // change the wire form and fail this row.
         return t.SendPtz<QueryPersonCountMsg>(kCmdQueryPersonCount, "D1$1$0$3", [](QueryPersonCountMsg& b) {
           b.m_startTime = 100;
           b.m_endTime = 200;
           b.m_granularity = 5;
         });
       },
       "id=D1&channelno=3&startTime=100&endtime=200&granularity=5"},
      {"person page", 330,
       [](DmsClientTest& t) {
         // A page is found by the query session alone. The camera id routes the command and
         // supplies the device, but no channel number is sent; the stop command below works the
         // same way.
         return t.SendPtz<QueryPersonCountByPageMsg>(kCmdQueryPersonCountByPage, "D1$1$0$3",
                                                     [](QueryPersonCountByPageMsg& b) {
                                                       b.m_querySession = 9;
                                                       b.m_beginNum = 1;
                                                       b.m_count = 20;
                                                     });
       },
       "id=D1&querySession=9&beginNum=1&count=20"},
      {"stop person count", 331,
       [](DmsClientTest& t) {
         return t.SendPtz<StopQueryPersonCountMsg>(kCmdStopQueryPersonCount, "D1$1$0$3",
                                                   [](StopQueryPersonCountMsg& b) { b.m_querySession = 9; });
       },
       "id=D1&querySession=9"},
      {"track", 176,
       [](DmsClientTest& t) {
         return t.SendPtz<IntelligentManualTrackMsg>(kCmdIntelligentManualTrack, "D1$1$0$3",
                                                     [](IntelligentManualTrackMsg& b) {
                                                       b.m_object = 1;
                                                       b.m_left = 2;
                                                       b.m_top = 3;
                                                       b.m_right = 4;
                                                       b.m_bottom = 5;
                                                     });
       },
       "id=D1&channelno=3&object=1&left=2&top=3&right=4&bottom=5"},
  };
  // Counts the requests already compared for each operation, because light on and light off both
  // use 65. A new entry starts at 0, so the first row reads request 0 and the second reads request
  // 1.
  std::map<uint32_t, size_t> seen;
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.send(*this);
    EXPECT_EQ(c.body, BodyOf(c.operation, seen[c.operation]++));
  }
  // The intelligent requests carry no server address in their line.
  EXPECT_NE(std::string::npos, peer.Received().find("POST http://:0/cuGetIVSRule HTTP/1.1"))
      << peer.Received().substr(0, 400);
}

TEST_F(DmsClientTest, OptionDocumentsKeepKeyOrderAndEscapeValues) {
  // Accepted, with what a status query needs (the other commands read no key).
  answer = [](CFLMessage& r) {
    // One answer serves all three commands of this test. It holds every key a status query needs,
    // so that query ends with 0 as the alarm-input commands do.
    return Answer<CFLOptionResponse>(r, [](CFLOptionResponse& m) {
      m.Option()->m_name = "DeviceStatusInfo";
      for (const char* key : {"AlarmNum", "Record", "DeviceTime", "Status", "DevId", "Online"}) {
        m.Option()->Set(key, "1");
      }
    });
  };
  LogIn();
  // Each command's result is awaited before the next one is sent, which fixes the positions 0, 1
  // and 2 at which the documents are read back. The enable flag picks the name of the document,
  // AlarmInEnable or AlarmInDisable.
  ASSERT_EQ(0, ResultOf(kCmdAlarmInEnable,
                        SendPtz<AlarmInEnableMsg>(kCmdAlarmInEnable, "D1$3$0$12",
                                                  [](AlarmInEnableMsg& b) { b.m_enable = 1; })));
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<AlarmInEnable>\n\t<Channel>12</Channel>\n\t<DevId>D1</DevId>\n</AlarmInEnable>\n",
            BodyOf(CFLOptionRequest::kOperation, 0));
  // 999 is the largest channel index accepted here. The next one, 1000, is refused unsent in the
  // test of unnameable channels.
  ASSERT_EQ(0, ResultOf(kCmdAlarmInEnable,
                        SendPtz<AlarmInEnableMsg>(kCmdAlarmInEnable, "D1$3$0$999",
                                                  [](AlarmInEnableMsg& b) { b.m_enable = 0; })));
  EXPECT_NE(std::string::npos, BodyOf(CFLOptionRequest::kOperation, 1).find("<AlarmInDisable>\n\t<Channel>999</Channel>"));

  // The device commands need no tree: the ids go as given, as text.
  const int32_t seq = Send<GetDeviceStatusInfoExMsg>(kCmdGetDeviceStatusInfo, [](GetDeviceStatusInfoExMsg& b) {
    orb::DFieldCopy(b.m_serverId, "DMS1");
    orb::DFieldCopy(b.m_deviceId, "X<&>9");
    // Written into the document unescaped, this value would close the element early and add
    // another one. It must come back as plain text.
    orb::DFieldCopy(b.m_sn, "</DevId><Evil/>");
  });
  ASSERT_EQ(0, ResultOf(kCmdGetDeviceStatusInfo, seq));
  const std::string doc = BodyOf(CFLOptionRequest::kOperation, 2);
  // Parsing checks the meaning and not the spelling of the escapes: the values must read back
  // unchanged, and exactly two children may exist, so nothing in a value became an element.
  pugi::xml_document parsed;
  ASSERT_TRUE(parsed.load_string(doc.c_str())) << doc;
  pugi::xml_node root = parsed.document_element();
  EXPECT_STREQ("DeviceStatusInfo", root.name());
  EXPECT_STREQ("DevId", root.first_child().name());
  EXPECT_STREQ("X<&>9", root.child("DevId").text().get());
  EXPECT_STREQ("</DevId><Evil/>", root.child("SN").text().get());
  EXPECT_EQ(2, std::distance(root.begin(), root.end()));
  EXPECT_NE(std::string::npos, peer.Received().find("POST http://:0/cuOption HTTP/1.1"));
}

TEST_F(DmsClientTest, QueryAnswersThatLackANeededKeyAreRefused) {
  // Each answer lacks one key its query needs (or is no option at all):
  // answered 51 with the key named, what came before it copied.
  struct Case {
    const char* name;
    const char* option;                                     // the answer's option name
    std::vector<std::pair<const char*, const char*>> keys;  // the answer's keys
    bool deviceInfo;                                        // else the status query
    const char* error;
  };
  const std::vector<Case> cases = {
      {"status without Online", "DeviceStatusInfo",
       {{"AlarmNum", "2"}, {"Record", "ON"}, {"DeviceTime", "t"}, {"Status", "OK"}, {"DevId", "D1"}},
       false, "GetParam Online is NULL"},
      {"status without AlarmNum", "DeviceStatusInfo", {{"Record", "ON"}, {"Online", "ONLINE"}}, false,
       "GetParam AlarmNum is NULL"},
      {"status answered with another option", "DeviceReboot", {}, false, "GetParam AlarmNum is NULL"},
      {"status answered with no document", "", {}, false, "GetParam AlarmNum is NULL"},
      {"information without Manu", "DeviceInfo", {{"DevId", "D1"}, {"DevType", "IPC"}, {"Model", "M"}},
       true, "GetParam Manu is NULL"},
      {"information without DiskRemained", "DeviceInfo",
       {{"DevId", "D1"}, {"DevType", "IPC"}, {"Manu", "m"}, {"Model", "M"}, {"Firmware", "f"},
        {"MaxCamera", "4"}, {"MaxAlarm", "2"}, {"DiskNum", "1"}, {"DiskTotal", "9"}, {"DiskUsed", "3"}},
       true, "GetParam DiskRemained is NULL"},
  };
  // The responder is installed once and reads this pointer whenever a request arrives. The loop
  // must therefore set it before sending and wait for the answer before moving on. It may be null
  // during the login, since logins are not answered through answer.
  const Case* current = nullptr;
  answer = [&current](CFLMessage& r) -> std::string {
    return Answer<CFLOptionResponse>(r, [&](CFLOptionResponse& m) {
      m.Option()->m_name = current->option;
      for (const auto& key : current->keys) m.Option()->Set(key.first, key.second);
    });
  };
  LogIn();
  for (const Case& c : cases) {
    current = &c;
    orb::DRef<QOVRAMessage> got;
    if (c.deviceInfo) {
      // The request and its answer use different body types: GetDeviceInfoExMsg goes out and
      // GetDeviceInfoMsg is read from the reply. The status query has the same pairing.
      got = AnswerOf(kCmdGetDeviceInfo, Send<GetDeviceInfoExMsg>(kCmdGetDeviceInfo, [](GetDeviceInfoExMsg& b) {
                       orb::DFieldCopy(b.m_serverId, "DMS1");
                       orb::DFieldCopy(b.m_deviceId, "D1");
                     }));
    } else {
      got = AnswerOf(kCmdGetDeviceStatusInfo,
                     Send<GetDeviceStatusInfoExMsg>(kCmdGetDeviceStatusInfo, [](GetDeviceStatusInfoExMsg& b) {
                       orb::DFieldCopy(b.m_serverId, "DMS1");
                       orb::DFieldCopy(b.m_deviceId, "D1");
                     }));
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(51, got->GetBody()->m_result) << c.name;
    EXPECT_STREQ(c.error, got->GetBodyAs<GBTBaseMsg>()->m_errorText) << c.name;
    // Both information cases supply DevType and lack a later key, so the device type must already
    // be in the body when the query fails.
    if (c.deviceInfo) {
      EXPECT_STREQ("IPC", got->GetBodyAs<GetDeviceInfoMsg>()->m_devType) << c.name;
    } else if (c.keys.size() == 5) {
      // Only the case without Online has five keys. It fails at the last key needed, after DevId
      // has been copied, whereas the other status cases stop at AlarmNum with nothing copied yet.
      EXPECT_STREQ("D1", got->GetBodyAs<GetDeviceStatusInfoMsg>()->m_devId) << c.name;
    }
  }
}

TEST_F(DmsClientTest, ChannelsTheWireCannotNameAreRefusedUnsent) {
  LogIn();
  struct Case {
    const char* name;
    std::function<int32_t(DmsClientTest&)> send;
    int32_t cmd;
  };
  const Case cases[] = {
      {"unknown camera", [](DmsClientTest& t) { return t.SendPtz<PtzDirectionMsg>(kCmdPtzDirection, "D1$1$0$9", nullptr); },
       kCmdPtzDirection},
      {"alarm output on a camera", [](DmsClientTest& t) { return t.SendPtz<PtzCtrlOutMsg>(kCmdPtzCtrlOut, "D1$1$0$3", nullptr); },
       kCmdPtzCtrlOut},
      {"alarm input on a camera", [](DmsClientTest& t) { return t.SendPtz<QueryAlarmInMsg>(kCmdQueryAlarmIn, "D1$1$0$3", nullptr); },
       kCmdQueryAlarmIn},
      {"one-byte index 300", [](DmsClientTest& t) { return t.SendPtz<PtzSitMsg>(kCmdPtzSit, "D1$1$0$300", nullptr); },
       kCmdPtzSit},
      {"three-digit index 1000", [](DmsClientTest& t) { return t.SendPtz<AlarmInEnableMsg>(kCmdAlarmInEnable, "D1$3$0$1000", nullptr); },
       kCmdAlarmInEnable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every channel refusal gives 10, whether the id is unknown, of the wrong kind or out of range
    // for the message. The range depends on the command: 300 is too large for the one-byte field
    // of the sit request, while alarm inputs go up to 999.
    EXPECT_EQ(10, ResultOf(c.cmd, c.send(*this)));
  }
  // A preset name with a separator would add pairs to the form.
  EXPECT_EQ(2, ResultOf(kCmdPtzPrePointOper,
                        SendPtz<PtzPrePointOperMsg>(kCmdPtzPrePointOper, "D1$1$0$3", [](PtzPrePointOperMsg& b) {
                          // The name is refused with 2 and is neither escaped nor sent. The form
                          // would otherwise hold a second clientid pair taken from the user's
                          // text.
                          orb::DFieldCopy(b.m_name, "p&clientid=1");
                        })));
  // A request sent by mistake could still be under way, so the peer gets time to receive it before
  // the zero counts are read.
  Settle();
  EXPECT_EQ(1u + 0u, peer.Count(CFLCUConnectToDMSRequest::kOperation));
  EXPECT_EQ(0u, peer.Count(65) + peer.Count(94) + peer.Count(78) + peer.Count(115) + peer.Count(2023));
}

// ---------------------------------------------------------------- answers

TEST_F(DmsClientTest, RefusedAnswersCarryTheirDetailsAndTheStatus) {
  const std::string longReason(100, 'r');
  // The lock command is refused with 404 and details in its body, every other command with 500 and
  // a long reason phrase. This separates what is read from the body from what is taken from the
  // status line.
  answer = [&](CFLMessage& r) -> std::string {
    if (r.m_operation == CFLCUPtzArrangeRequest::kOperation) {
      return Answer<CFLCUPtzArrangeResponse>(r, [](CFLCUPtzArrangeResponse& m) {
        m.Http().m_status = 404;
        orb::DFieldCopy(m.m_clientname, "holder");
        m.m_level = 3;
      });
    }
    return linktest::WithReason(
        Answer<CFLOptionResponse>(r, [](CFLOptionResponse& m) { m.Http().m_status = 500; }), longReason);
  };
  LogIn();
  const int32_t lock = SendPtz<PtzLockCameraMsg>(kCmdPtzLockCamera, "D1$1$0$3", nullptr);
  orb::DRef<QOVRAMessage> locked = AnswerOf(kCmdPtzLockCamera, lock);
  ASSERT_TRUE(locked);
  // A refusal by the server is reported as 1001000 plus its HTTP status, so 404 gives 1001404 and
  // 500 gives 1001500. The holder's name and level are still read although the request failed.
  EXPECT_EQ(1001404, locked->GetBody()->m_result);
  EXPECT_STREQ("holder", locked->GetBodyAs<PtzLockCameraMsg>()->m_clientName);
  EXPECT_EQ(3, locked->GetBodyAs<PtzLockCameraMsg>()->m_level);

  // The long phrase never reaches the alarm-input body's server id.
  orb::DRef<QOVRAMessage> query = AnswerOf(kCmdQueryAlarmIn, SendPtz<QueryAlarmInMsg>(kCmdQueryAlarmIn, "D1$3$0$7", nullptr));
  ASSERT_TRUE(query);
  EXPECT_EQ(1001500, query->GetBody()->m_result);
  EXPECT_STREQ("DMS1", query->GetBodyAs<QueryAlarmInMsg>()->m_serverId);
  // A device command takes it, cut to its reply text.
  orb::DRef<QOVRAMessage> reboot = AnswerOf(kCmdDeviceReboot, Send<DeviceRebootMsg>(kCmdDeviceReboot, [](DeviceRebootMsg& b) {
                                              orb::DFieldCopy(b.m_serverId, "DMS1");
                                              orb::DFieldCopy(b.m_deviceId, "D1");
                                            }));
  ASSERT_TRUE(reboot);
  EXPECT_EQ(1001500, reboot->GetBody()->m_result);
  // Of the 100 characters in the reason, 63 arrive: the text is shortened and does not make the
  // answer fail.
  EXPECT_EQ(std::string(63, 'r'), reboot->GetBodyAs<DeviceRebootMsg>()->m_errorText);
}

TEST_F(DmsClientTest, GoodAnswersFillTheirCommands) {
  answer = [](CFLMessage& r) -> std::string {
    switch (r.m_operation) {
      case 148:
        return BodyAnswer(r, "<Rules><Rule/></Rules>");
      case 329:
        return Answer<CFLCUStartQueryPersonCountResponse>(r, [](CFLCUStartQueryPersonCountResponse& m) {
          m.m_count = 12;
          m.m_querySession = 5;
        });
      case 330:
        // The status is 200 but the body cannot be read as a page. The command must then end with
        // 51, as it does for a query answer that lacks a key.
        return BodyAnswer(r, "not a page");
      default: {
        auto* option = CFLMessageCast<CFLOptionRequest>(&r);
        // The requested option's name selects the answer. A request that is not an option document
        // gives a null cast and an empty name, and so falls into the alarm-report branch.
        const std::string name = option != nullptr ? option->Option()->m_name : "";
        return Answer<CFLOptionResponse>(r, [&](CFLOptionResponse& m) {
          if (name == "DeviceStatusInfo") {
            // Every key the answer needs; "Online" present and empty.
            m.Option()->m_name = "DeviceStatusInfo";
            m.Option()->Set("AlarmNum", "0");
            m.Option()->Set("Record", "ON");
            m.Option()->Set("DeviceTime", "2026-01-01T00:00:00");
            m.Option()->Set("Status", "OK");
            m.Option()->Set("DevId", "D1");
            // An empty value counts as present. The same answer with this key left out is refused
            // with 51 in the test of missing keys.
            m.Option()->Set("Online", "");
          } else {
            // The answer to an alarm-input query is a report document. The state is in its name,
            // Disable or Enable, and the device and channel are joined through the tree: D1 and 7
            // give D1$3$0$7.
            m.Option()->m_name = "AlarmInDisableReport";
            m.Option()->Set("DevId", "D1");
            m.Option()->Set("Channel", "7");
          }
        });
      }
    }
  };
  LogIn();
  orb::DRef<QOVRAMessage> rule = AnswerOf(kCmdGetIvsRule, SendPtz<GetIvsRuleMsg>(kCmdGetIvsRule, "D1$1$0$3", nullptr));
  ASSERT_TRUE(rule);
  EXPECT_EQ(0, rule->GetBody()->m_result);
  EXPECT_STREQ("<Rules><Rule/></Rules>", rule->GetBodyAs<GetIvsRuleMsg>()->m_rule.Text());
  orb::DRef<QOVRAMessage> count =
      AnswerOf(kCmdQueryPersonCount, SendPtz<QueryPersonCountMsg>(kCmdQueryPersonCount, "D1$1$0$3", nullptr));
  ASSERT_TRUE(count);
  EXPECT_EQ(12, count->GetBodyAs<QueryPersonCountMsg>()->m_count);
  EXPECT_EQ(5, count->GetBodyAs<QueryPersonCountMsg>()->m_querySession);
  EXPECT_EQ(51, ResultOf(kCmdQueryPersonCountByPage,
                         SendPtz<QueryPersonCountByPageMsg>(kCmdQueryPersonCountByPage, "D1$1$0$3", nullptr)));

  orb::DRef<QOVRAMessage> status = AnswerOf(
      kCmdGetDeviceStatusInfo, Send<GetDeviceStatusInfoExMsg>(kCmdGetDeviceStatusInfo, [](GetDeviceStatusInfoExMsg& b) {
        orb::DFieldCopy(b.m_serverId, "DMS1");
        orb::DFieldCopy(b.m_deviceId, "D1");
      }));
  ASSERT_TRUE(status);
  EXPECT_EQ(0, status->GetBody()->m_result);
  EXPECT_STREQ("ON", status->GetBodyAs<GetDeviceStatusInfoMsg>()->m_record);
  EXPECT_STREQ("OK", status->GetBodyAs<GetDeviceStatusInfoMsg>()->m_status);
  EXPECT_STREQ("", status->GetBodyAs<GetDeviceStatusInfoMsg>()->m_online);

  // The command only says that the query succeeded. The state of the input reaches the host
  // separately, as a report notice that must come exactly once.
  EXPECT_EQ(0, ResultOf(kCmdQueryAlarmIn, SendPtz<QueryAlarmInMsg>(kCmdQueryAlarmIn, "D1$3$0$7", nullptr)));
  orb::DRef<QOVRAMessage> report = world.callback->WaitFor(kCmdAlarmInReport, kMsgKindNotify);
  ASSERT_TRUE(report);
  EXPECT_STREQ("D1$3$0$7", report->GetBodyAs<AlarmInReportMsg>()->m_channelId);
  EXPECT_EQ(0, report->GetBodyAs<AlarmInReportMsg>()->m_enabled);
  EXPECT_EQ(1u, world.callback->Count(kCmdAlarmInReport, kMsgKindNotify));
}

// ----------------------------------------------------------------- pushes

TEST_F(DmsClientTest, PushesBeforeTheLoginAnswerAreDropped) {
  // A status and a PTZ notice ahead of the login answer on the stream: no
  // session is up yet, so neither reaches the host nor is answered.
  CFLCUDeviceStatusRequest early;
  orb::DFieldCopy(early.m_id, "D1");
  early.m_status = 1;
  CFLCUPtzNotifyRequest ptz;
  ptz.m_sequence = 4242;
  orb::DFieldCopy(ptz.m_id, "D1");
  // Both pushes are sent in one piece with the login answer and in front of it, so the client is
  // bound to meet them while it is not yet logged in.
  const std::string pushes = linktest::PushText(early) + linktest::PushText(ptz);
  AnswerLogins(CFLCUConnectToDMSRequest::kOperation,
               [pushes](CFLMessage& r, int32_t status) { return pushes + LoginAnswer(r, status); });
  LogIn();
  // This push marks the end of the wait. It follows the early ones on the same stream, so if the
  // first status notice to arrive is for D2, the one for D1 was dropped and is not merely late.
  CFLCUDeviceStatusRequest late;
  orb::DFieldCopy(late.m_id, "D2");
  late.m_status = 1;
  peer.Send(linktest::PushText(late));
  orb::DRef<QOVRAMessage> first = world.callback->WaitFor(kCmdDevStatusNotify, kMsgKindNotify);
  ASSERT_TRUE(first);
  EXPECT_STREQ("D2", first->GetBodyAs<DevStatusNotifyMsg>()->m_deviceId);
  EXPECT_EQ(1u, world.callback->Count(kCmdDevStatusNotify, kMsgKindNotify));
  EXPECT_EQ(0u, world.callback->Count(kCmdPtzNotify, kMsgKindNotify));
  // The peer's record holds what the client sent, so the operation name could appear there only if
  // the early notice had been answered.
  EXPECT_EQ(std::string::npos, peer.Received().find("cuPtzNotify")) << peer.Received();
}

TEST_F(DmsClientTest, PushesBecomeNoticesAndThePtzNoticeIsAnswered) {
  LogIn();
  // The online push comes first and the offline push second, and the notices are read back in that
  // order. D2 is not in the tree, yet its status is expected all the same.
  for (uint8_t status : {1, 0}) {
    CFLCUDeviceStatusRequest push;
    orb::DFieldCopy(push.m_id, status == 1 ? "D1" : "D2");
    push.m_status = status;
    peer.Send(linktest::PushText(push));
  }
  orb::DRef<QOVRAMessage> online = world.callback->WaitForNth(kCmdDevStatusNotify, kMsgKindNotify, 0);
  orb::DRef<QOVRAMessage> offline = world.callback->WaitForNth(kCmdDevStatusNotify, kMsgKindNotify, 1);
  ASSERT_TRUE(online && offline);
  EXPECT_STREQ("D1", online->GetBodyAs<DevStatusNotifyMsg>()->m_deviceId);
  EXPECT_EQ(kDeviceOnline, online->GetBodyAs<DevStatusNotifyMsg>()->m_status);
  EXPECT_EQ(kDeviceOffline, offline->GetBodyAs<DevStatusNotifyMsg>()->m_status);

  CFLCUPtzNotifyRequest notify;
  notify.m_sequence = 4242;
  notify.m_msgtype = 2;
  orb::DFieldCopy(notify.m_id, "D1");
  notify.m_channelno = 3;
  orb::DFieldCopy(notify.m_clientname, "other");
  notify.m_level = 4;
  peer.Send(linktest::PushText(notify));
  orb::DRef<QOVRAMessage> ptz = world.callback->WaitFor(kCmdPtzNotify, kMsgKindNotify);
  ASSERT_TRUE(ptz);
  EXPECT_EQ(2, ptz->GetBodyAs<PtzNotifyMsg>()->m_msgType);
  EXPECT_STREQ("other", ptz->GetBodyAs<PtzNotifyMsg>()->m_clientName);
  EXPECT_EQ(4, ptz->GetBodyAs<PtzNotifyMsg>()->m_level);
  EXPECT_EQ(3, ptz->GetBodyAs<PtzNotifyMsg>()->m_channelNo);
  // The answer goes back on the push's connection.
  EXPECT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] {
    return peer.Received().find("HTTP/1.1 200 OK") != std::string::npos &&
           peer.Received().find("cuPtzNotify&session=") != std::string::npos;
  })) << peer.Received();

  // The server pushes alarms as option requests, the same message the client uses for its own
  // commands. The angle brackets in the description must survive the trip through the document and
  // back.
  CFLOptionRequest alarm;
  alarm.Option()->m_name = "DeviceAlarm";
  alarm.Option()->Set("DevId", "D1");
  alarm.Option()->Set("AlarmPriority", "1");
  alarm.Option()->Set("AlarmDescription", "door <forced>");
  peer.Send(linktest::PushText(alarm));
  orb::DRef<QOVRAMessage> device = world.callback->WaitFor(kCmdGbtDeviceAlarmNotify, kMsgKindNotify);
  ASSERT_TRUE(device);
  EXPECT_STREQ("door <forced>", device->GetBodyAs<GbtDeviceAlarmNotifyMsg>()->m_alarmDescription);

  // Alarm-input reports of unknown inputs deliver nothing; known ones one.
  for (const char* channel : {"8", "7"}) {
    CFLOptionRequest report;
    report.Option()->m_name = "AlarmInEnableReport";
    report.Option()->Set("DevId", "D1");
    report.Option()->Set("Channel", channel);
    peer.Send(linktest::PushText(report));
  }
  orb::DRef<QOVRAMessage> input = world.callback->WaitFor(kCmdAlarmInReport, kMsgKindNotify);
  ASSERT_TRUE(input);
  EXPECT_STREQ("D1$3$0$7", input->GetBodyAs<AlarmInReportMsg>()->m_channelId);
  // The push carries no state key: enabled is 1 because the document is named AlarmInEnableReport.
  EXPECT_EQ(1, input->GetBodyAs<AlarmInReportMsg>()->m_enabled);
  Settle();
  EXPECT_EQ(1u, world.callback->Count(kCmdAlarmInReport, kMsgKindNotify));
}

}  // namespace
