// The power-environment client against a scripted server on loopback: the
// login and the gate before it, the commands' wire forms, the environment
// answers read into their commands, the server's pushes, and the loss, the
// refused login and the stop of the module.
#include "modules/pes/pes_client_mdl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/pec_msgs.h"
#include "protocol/messages/client/cfl_cu_connect_to_dms.h"
#include "protocol/messages/client/cfl_cu_device_status.h"
#include "protocol/messages/client/cfl_cu_door.h"
#include "protocol/messages/client/cfl_cu_env.h"
#include "protocol/messages/client/cfl_cu_set_alarm_host.h"
#include "server_link_test_env.h"

namespace {

using cmstest::Answer;
using namespace Qovra;

// Appears in two places on the wire: as clientid=27 in the login body and as id=27 in the envelope
// of a command. The parameter documents and query forms carry user id 0 instead.
constexpr uint32_t kUserId = 27;

// Full channel ids have four parts, while the server's references have two: D1$2 on the wire is
// the door D1$7$0$2, and D1$5 the alarm input D1$3$0$5. The tests lean on what is absent as much
// as on what is there: D1 has no door 9 and no alarm input 6, and device 12 has no door.
const char kTree[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Organization>
  <Devices MaxDevID="2000">
    <Device id="D1" status="1">
      <UnitNodes type="1" index="0"><Channel id="D1$1$0$3" channelType="1"/></UnitNodes>
      <UnitNodes type="3" index="0"><Channel id="D1$3$0$5"/></UnitNodes>
      <UnitNodes type="7" index="0" DoorController="1"><Channel id="D1$7$0$2"/></UnitNodes>
    </Device>
    <Device id="12" status="1">
      <UnitNodes type="3" index="0"><Channel id="12$3$0$3"/></UnitNodes>
    </Device>
  </Devices>
  <Department coding="001" name="root"><Device id="D1"/><Device id="12"/></Department>
</Organization>)";

// The length is stated apart from the text, so a test can claim 0 for an entry that does carry
// data.
struct Entry {
  int32_t dataLen;
  const char* data;
};

// An environment answer listing entries, as the server writes it.
std::string EnvAnswer(CFLMessage& request, const std::vector<Entry>& entries,
                      int32_t status = 200) {
  // The entries go through the real message's encoder, so the client reads the same body layout
  // the protocol class produces.
  CFLCUEnvQueryResponse answer;
  for (const Entry& e : entries) {
    CFLEnvInfo info;
    info.m_dataType = 1;
    // Sent as given and not computed from the text, which is what makes the "first entry without
    // data" case possible.
    info.m_dataLen = e.dataLen;
    orb::DFieldCopy(info.m_data, e.data);
    answer.m_envList.push_back(info);
  }
  // A body that cannot be encoded yields an empty text in place of an answer, so the test that
  // asked for it does not get its expected result.
  if (answer.EncodeBody() != 0) return std::string();
  // The body is copied by its stated length rather than up to a terminator.
  return cmstest::BodyAnswer(
      request, std::string(answer.m_largeBody.get(), answer.m_largeBodyLength), status);
}

// Starts the module with a loaded tree but without a server. A test calls LogIn when it wants a
// session, and sets answer to choose how requests other than logins are answered. While answer is
// unset, the server stays silent and commands remain waiting.
class PesClientTest : public linktest::LinkFixture<PESClientMdl> {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // Loaded before any command is sent, because door and alarm-input ids are looked up in the
    // tree on the way out and on the way back.
    LoadTree(kTree);
    // Logins are accepted, every other request is answered by answer.
    AnswerLogins(CFLCUConnectToDMSRequest::kOperation, [](CFLMessage& r, int32_t status) {
      // The status handed in becomes the HTTP status of the login's answer, so a test can refuse
      // logins without replacing the responder.
      return Answer<CFLCUConnectToDMSResponse>(r, [&](CFLCUConnectToDMSResponse& m) { m.Http().m_status = status; });
    });
    StartModule(new PESClientMdl(&env, "PES1", kUserId));
  }

  void LogIn() { LogInToPeer("PES1"); }

 public:
  // Returns the sequence from Send without waiting for a result. That lets a test act on the
  // connection while the command is still open, and fetch the outcome later with ResultOf.
  template <class Body>
  int32_t SendPes(int32_t cmd, const char* id, const std::function<void(Body&)>& fill = nullptr) {
    // The id is written first and fill runs after it, so fill can add the remaining fields or
    // overwrite the id.
    return Send<Body>(cmd, [&](Body& b) {
      orb::DFieldCopy(b.m_id, id);
      if (fill) fill(b);
    });
  }
  // The answered body of cmd after a query of device id whose answer is
  // entries.
  template <class Body>
  orb::DRef<QOVRAMessage> Query(int32_t cmd, const std::vector<Entry>& entries,
                                const char* id = "D1") {
    // The entries are captured by value because the responder outlives this call: it stays in
    // place and serves later requests until a test sets another one.
    answer = [entries](CFLMessage& r) { return EnvAnswer(r, entries); };
    return AnswerOf(cmd, SendPes<Body>(cmd, id));
  }
};

// The parameter document of a large request, framed as the server reads it.
std::string LargeBody(const std::string& params) {
  // The length counts the bytes of the document alone. For "<x/>" the result is
  // "paramsLen=4&paramsData=<x/>&size=0&data=", with an empty binary part at the end.
  return "paramsLen=" + std::to_string(params.size()) + "&paramsData=" + params + "&size=0&data=";
}

// ------------------------------------------------------------ life cycle

TEST_F(PesClientTest, CommandsWaitForTheLoginAndRefusedAnswersAre44) {
  // No server yet, then a server not reached: nothing is sent.
  EXPECT_EQ(45, ResultOf(kCmdQueryDoorInfo, SendPes<QueryDoorInfoMsg>(kCmdQueryDoorInfo, "D1")));
  // Set before the login so that it is in place for the first query. The status 500 is what should
  // lead to 44 here.
  answer = [](CFLMessage& r) { return EnvAnswer(r, {}, 500); };
  LogIn();
  EXPECT_EQ("clientid=27&extend=1&clientname=&token=0",
            BodyOf(CFLCUConnectToDMSRequest::kOperation));
  // The heartbeat is armed once, the reconnect timer is done.
  EXPECT_GT(module->GetHeartbeatTimerId(), 0);
  // Polled rather than read once, since the timer may be cleared a little after LogIn returns.
  EXPECT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->GetReconnectTimerId() == 0; }));

  // The same command gave 45 before the login. With a session it reaches the server, and the
  // result now tells of the refused answer.
  EXPECT_EQ(44, ResultOf(kCmdQueryDoorInfo, SendPes<QueryDoorInfoMsg>(kCmdQueryDoorInfo, "D1")));
  answer = [](CFLMessage& r) {
    return Answer<CFLCUDoorProgramResponse>(
        r, [](CFLCUDoorProgramResponse& m) { m.Http().m_status = 404; });
  };
  // A door command takes another answer type than a query, yet a status of 404 ends in the same
  // 44. The next answer, with its status left alone, gives 0.
  EXPECT_EQ(44, ResultOf(kCmdSetDoorCmd, SendPes<SetDoorCmdMsg>(kCmdSetDoorCmd, "D1$7$0$2")));
  answer = [](CFLMessage& r) { return Answer<CFLCUDoorProgramResponse>(r); };
  EXPECT_EQ(0, ResultOf(kCmdSetDoorCmd, SendPes<SetDoorCmdMsg>(kCmdSetDoorCmd, "D1$7$0$2")));
  // A command this module does not serve.
  EXPECT_EQ(50, ResultOf(kCmdSaveDoorInfo, Send<SaveDoorInfoMsg>(kCmdSaveDoorInfo, nullptr)));
}

// Covers a server list whose first port is closed and whose second port refuses the login. The
// client has to get past the closed port and then keep trying.
TEST_F(PesClientTest, RefusedLoginIsRetriedOnAFreshConnection) {
  loginStatus = 401;
  ChangeServer(1, "PES1", {cmstest::ClosedPort(), peer.Port()});
  // Three login requests show that retrying goes on by itself, as the test sends just one server
  // notice.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 3));
  // At least as many connections as logins waited for, so a refused connection is not used for
  // another attempt.
  EXPECT_GE(peer.Connections(), 3);
  EXPECT_FALSE(module->IsLoggedIn());
  // Reaching the server is not enough to open the gate: without an accepted login, the command is
  // answered with 45 like one sent with no server at all.
  EXPECT_EQ(45, ResultOf(kCmdQueryDefInfo, SendPes<QueryDefInfoMsg>(kCmdQueryDefInfo, "D1")));
  // No new notice is sent. The next retry meets status 200 and logs in.
  loginStatus = 200;
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
}

// Result 45 can come from the login gate or from a lost connection. The steps below are ordered so
// that it is the loss that is tested.
TEST_F(PesClientTest, LossAnswersWaitingCommandsAndTheSessionComesBack) {
  LogIn();
  // The server keeps the door command unanswered, then drops the connection.
  const int32_t seq = SendPes<SetDoorCmdMsg>(kCmdSetDoorCmd, "D1$7$0$2");
  // The request must have arrived before the connection is dropped. Otherwise the command might be
  // turned away at the gate, and its 45 would say nothing about waiting commands.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUDoorProgramRequest::kOperation, 1));
  peer.CloseConnection();
  EXPECT_EQ(45, ResultOf(kCmdSetDoorCmd, seq));
  // The count includes the first login, so 2 means one reconnect. Waiting for it before looking at
  // IsLoggedIn keeps the old session's state from passing as the new one.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 2));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  answer = [](CFLMessage& r) { return Answer<CFLCUDoorProgramResponse>(r); };
  // The same command that was lost now succeeds, which shows that the new session carries traffic
  // and not just a login.
  EXPECT_EQ(0, ResultOf(kCmdSetDoorCmd, SendPes<SetDoorCmdMsg>(kCmdSetDoorCmd, "D1$7$0$2")));
}

TEST_F(PesClientTest, SecondAddNoticeEndsTheOldConnectionFirst) {
  LogIn();
  const int32_t seq = SendPes<SetDoorCmdMsg>(kCmdSetDoorCmd, "D1$7$0$2");
  ASSERT_TRUE(peer.WaitForRequests(CFLCUDoorProgramRequest::kOperation, 1));
  // Taken before the switch, so that the wait further down looks for one additional close whatever
  // happened earlier.
  const int32_t before = peer.ClientCloses();
  // A separate server, so that logins to the new address can be told apart from logins to the old
  // one.
  cmstest::CmsTestPeer second;
  second.SetResponder([](CFLMessage& r) { return Answer<CFLCUConnectToDMSResponse>(r); });
  ChangeServer(1, "PES1", {second.Port()});
  // The old session's command is over, its socket closed, before the new
  // one logs in.
  EXPECT_EQ(45, ResultOf(kCmdSetDoorCmd, seq));
  EXPECT_TRUE(peer.WaitForClientCloses(before + 1));
  // The login at the second server comes first in the checks: IsLoggedIn alone could still be true
  // from the session with the first server.
  ASSERT_TRUE(second.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 1));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
}

// Stop has to undo what the login set up: the socket, both timers and the session id. A leftover
// timer id would make it impossible to tell whether the second login armed a heartbeat of its own.
TEST_F(PesClientTest, StopEndsTheConnectionAndAStartArmsNewTimers) {
  LogIn();
  const int32_t before = peer.ClientCloses();
  ASSERT_EQ(0, module->Stop());
  EXPECT_TRUE(peer.WaitForClientCloses(before + 1));
  EXPECT_EQ(0, module->GetHeartbeatTimerId());
  EXPECT_EQ(0, module->GetReconnectTimerId());
  // A negative id stands for no session.
  EXPECT_LT(module->GetSid(), 0);
  // Started again, the next login arms a new heartbeat.
  ASSERT_EQ(0, module->Start());
  LogIn();
  EXPECT_GT(module->GetHeartbeatTimerId(), 0);
  // The peer keeps counting across the restart, so the second request is the login made after
  // Start.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUConnectToDMSRequest::kOperation, 2));
}

// ------------------------------------------------------------- wire forms

TEST_F(PesClientTest, CommandsOnTheWire) {
  // One responder serves three kinds of request, chosen by operation. The environment answer holds
  // one entry with data because an ability query fails with 51 on an empty list, while here each
  // query should end in 0.
  answer = [](CFLMessage& r) -> std::string {
    if (r.m_operation == CFLCUEnvQueryRequest::kOperation) return EnvAnswer(r, {{1, "x"}});
    if (r.m_operation == CFLCUSetAlarmHostRequest::kOperation)
      return Answer<CFLCUSetAlarmHostResponse>(r);
    return Answer<CFLCUDoorProgramResponse>(r);
  };
  LogIn();
  EXPECT_EQ(0, ResultOf(kCmdSetDoorCmd,
                        SendPes<SetDoorCmdMsg>(kCmdSetDoorCmd, "D1$7$0$2", [](SetDoorCmdMsg& b) {
                          b.m_cmdType = 3;
                          b.m_startTime = (INT64_C(1) << 32) + 100;  // the low 32 bits go
                          b.m_endTime = 200;
                        })));
  // The door's id D1$7$0$2 is shortened to device and channel, D1$2. The start time is 100 because
  // 4294967396 modulo 2 to the 32nd leaves 100. Spaces and line ends matter too, since paramsLen
  // counts them.
  EXPECT_EQ(LargeBody("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                      "<Params>\n"
                      "  <DoorProgram>\n"
                      "    <UserId>0</UserId>\n"
                      "    <DeviceId>D1$2</DeviceId>\n"
                      "    <Type>3</Type>\n"
                      "    <StartTime>100</StartTime>\n"
                      "    <EndTime>200</EndTime>\n"
                      "  </DoorProgram>\n"
                      "</Params>\n"),
            BodyOf(CFLCUDoorProgramRequest::kOperation));
  // The raw text is needed here, as BodyOf gives the body without the request line and the
  // envelope.
  const std::string request = peer.Received();
  EXPECT_NE(std::string::npos, request.find("POST http://127.0.0.1:" + std::to_string(peer.Port()) +
                                            "/cuDoorProgram HTTP/1.1"))
      << request;
  // Session 0, the user's id as the client unit's.
  EXPECT_NE(std::string::npos,
            request.find("CFL_Asynch:operation=cuDoorProgram&session=0&sequence=" +
                         std::to_string(world.seq.load()) + "&unit=OP_CLIENT&id=27"))
      << request;

  // An alarm-host input by its channel, an alarm host by its device id.
  EXPECT_EQ(
      0, ResultOf(kCmdSetAHost, SendPes<SetAHostMsg>(kCmdSetAHost, "D1$3$0$5", [](SetAHostMsg& b) {
                    // Marks the id as a channel, which makes the client look it up in the tree and
                    // send D1$5. The second command leaves the kind at its default, and its id is
                    // sent untranslated with the angle brackets escaped as XML requires.
                    b.m_idKind = kAHostIdAlarmInChannel;
                    b.m_cmdType = 1;
                  })));
  EXPECT_EQ(0,
            ResultOf(kCmdSetAHost, SendPes<SetAHostMsg>(kCmdSetAHost, "AH<1>", [](SetAHostMsg& b) {
                       b.m_cmdType = 2;
                       b.m_startTime = 5;
                       b.m_endTime = 6;
                     })));
  const char kAlarmHost[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
      "<Params>\n"
      "  <SetAlarmHost>\n"
      "    <UserId>0</UserId>\n"
      "    <DeviceId>%s</DeviceId>\n"
      "    <Type>%s</Type>\n"
      "    <StartTime>%s</StartTime>\n"
      "    <EndTime>%s</EndTime>\n"
      "  </SetAlarmHost>\n"
      "</Params>\n";
  char first[512];
  char second[512];
  // The first command sets just the type, so both times are expected as 0.
  std::snprintf(first, sizeof(first), kAlarmHost, "D1$5", "1", "0", "0");
  std::snprintf(second, sizeof(second), kAlarmHost, "AH&lt;1&gt;", "2", "5", "6");
  // The index counts requests of this operation from 0. Each command was waited for before the
  // next was sent, which fixes their order.
  EXPECT_EQ(LargeBody(first), BodyOf(CFLCUSetAlarmHostRequest::kOperation, 0));
  EXPECT_EQ(LargeBody(second), BodyOf(CFLCUSetAlarmHostRequest::kOperation, 1));

  // Pairs a command with the whole form it should send. Door queries differ from the two
  // alarm-host queries by devtype, 101 against 103, and those two differ from each other by
  // subType, 3 against 1.
  struct QueryCase {
    int32_t cmd;
    const char* body;
  };
  const QueryCase queries[] = {
      {kCmdQueryAHostAbility, "userId=0&id=AH1&devtype=103&subType=3&startTime=0&endtime=0"},
      {kCmdQueryDefInfo, "userId=0&id=AH1&devtype=103&subType=1&startTime=0&endtime=0"},
      {kCmdQueryDoorInfo, "userId=0&id=AH1&devtype=101&subType=5&startTime=0&endtime=0"},
  };
  size_t n = 0;
  for (const QueryCase& q : queries) {
    SCOPED_TRACE(q.cmd);
    // The common base body is enough for these three commands, which shows that the query form is
    // built from the id and the command alone.
    EXPECT_EQ(0, ResultOf(q.cmd, SendPes<PesBaseMsg>(q.cmd, "AH1")));
    // The forms are read back in the order of sending, so n has to advance once per command.
    EXPECT_EQ(q.body, BodyOf(CFLCUEnvQueryRequest::kOperation, n++));
  }
}

TEST_F(PesClientTest, ChannelsOutsideTheTreeAndUnsendableIdsAreRefusedUnsent) {
  LogIn();
  // Unknown door, a camera named as a door, an alarm-host channel unknown.
  EXPECT_EQ(10, ResultOf(kCmdSetDoorCmd, SendPes<SetDoorCmdMsg>(kCmdSetDoorCmd, "D1$7$0$9")));
  // D1$1$0$3 is in the tree, but as a camera. The refusal therefore depends on the kind of channel
  // and not just on whether the id is known.
  EXPECT_EQ(10, ResultOf(kCmdSetDoorCmd, SendPes<SetDoorCmdMsg>(kCmdSetDoorCmd, "D1$1$0$3")));
  EXPECT_EQ(
      10, ResultOf(kCmdSetAHost, SendPes<SetAHostMsg>(kCmdSetAHost, "D1$3$0$6", [](SetAHostMsg& b) {
                     b.m_idKind = kAHostIdAlarmInChannel;
                   })));
  // A device id that would add pairs to the query's form.
  EXPECT_EQ(2,
            ResultOf(kCmdQueryDoorInfo, SendPes<QueryDoorInfoMsg>(kCmdQueryDoorInfo, "D1&id=2")));
  // A request sent by mistake could still be on its way when the result comes back, so the counts
  // are read after a pause.
  Settle();
  // Counts cannot be negative, so a sum of 0 means that none of the three operations arrived.
  EXPECT_EQ(0u, peer.Count(CFLCUDoorProgramRequest::kOperation) +
                    peer.Count(CFLCUSetAlarmHostRequest::kOperation) +
                    peer.Count(CFLCUEnvQueryRequest::kOperation));
}

// ---------------------------------------------------------------- answers

TEST_F(PesClientTest, AbilityAnswers) {
  LogIn();
  // Two entries are sent and the first one is used: "arm^4^7^9" gives name, first value, flag and
  // second value. The flag field 7 is stored as 1, and nothing of "x^1" shows up in the result.
  orb::DRef<QOVRAMessage> got =
      Query<QueryAHostAbilityMsg>(kCmdQueryAHostAbility, {{9, "arm^4^7^9"}, {3, "x^1"}});
  ASSERT_TRUE(got);
  ASSERT_EQ(0, got->GetBody()->m_result);
  const auto* ability = got->GetBodyAs<QueryAHostAbilityMsg>();
  EXPECT_STREQ("arm", ability->m_ability);
  EXPECT_EQ(4, ability->m_value1);
  EXPECT_EQ(1, ability->m_flag);
  EXPECT_EQ(9, ability->m_value2);

  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  // Both cases end in 51. In the second one, the usable entry behind the empty one does not rescue
  // the answer.
  const Case unusable[] = {
      {"empty list", {}},
      {"first entry without data", {{0, "arm^4"}, {5, "b^1^1^1"}}},
  };
  for (const Case& c : unusable) {
    SCOPED_TRACE(c.name);
    got = Query<QueryAHostAbilityMsg>(kCmdQueryAHostAbility, c.entries);
    ASSERT_TRUE(got);
    EXPECT_EQ(51, got->GetBody()->m_result);
  }
  // A body that is no large message.
  answer = [](CFLMessage& r) { return cmstest::BodyAnswer(r, "paramsLen=400&paramsData=<x/>"); };
  // The body claims 400 bytes of parameters but holds 4, so it cannot be decoded, and the command
  // gets the same 51 as an answer without data.
  EXPECT_EQ(51, ResultOf(kCmdQueryAHostAbility,
                         SendPes<QueryAHostAbilityMsg>(kCmdQueryAHostAbility, "D1")));
}

TEST_F(PesClientTest, DefenceAreaAnswersKeepOneRecordPerEntry) {
  LogIn();
  // Fields are reference, state and two flags. A state of 83 goes to m_specialValue and leaves
  // m_value at 0. The third entry states 9 for its 10 characters, yet its last flag is expected to
  // be read, so the length does not cut the text.
  orb::DRef<QOVRAMessage> got = Query<QueryDefInfoMsg>(
      kCmdQueryDefInfo, {{11, "12$3^83^1^0"}, {0, "D1$5^1^1^1"}, {9, "D1$5^4^0^1"}, {6, "99$1^2"}});
  ASSERT_TRUE(got);
  ASSERT_EQ(0, got->GetBody()->m_result);
  // Refers into the body that got holds, so it must not be used once got is assigned the next
  // answer below.
  const std::vector<DefInfoItem>& items = got->GetBodyAs<QueryDefInfoMsg>()->m_items;
  // Entries without data or with an unknown device still take their place, so a record's position
  // matches the entry's position in the answer.
  ASSERT_EQ(4u, items.size());
  EXPECT_STREQ("12$3$0$3", items[0].m_channelId);
  EXPECT_EQ(0, items[0].m_value);
  EXPECT_EQ(83, items[0].m_specialValue);
  EXPECT_EQ(1, items[0].m_flag1);
  EXPECT_EQ(0, items[0].m_flag2);
  // No data: the record stays zeroed.
  EXPECT_STREQ("", items[1].m_channelId);
  EXPECT_EQ(0, items[1].m_value + items[1].m_specialValue + items[1].m_flag1 + items[1].m_flag2);
  EXPECT_STREQ("D1$3$0$5", items[2].m_channelId);
  EXPECT_EQ(4, items[2].m_value);
  EXPECT_EQ(1, items[2].m_flag2);
  // A device the tree does not have names no channel.
  EXPECT_STREQ("", items[3].m_channelId);
  // The failed lookup costs the record its channel id but not its state: "99$1^2" still yields 2.
  EXPECT_EQ(2, items[3].m_value);

  // Unlike the ability query, an empty list is a valid answer here: result 0 and no records.
  got = Query<QueryDefInfoMsg>(kCmdQueryDefInfo, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(0, got->GetBody()->m_result);
  EXPECT_TRUE(got->GetBodyAs<QueryDefInfoMsg>()->m_items.empty());
}

TEST_F(PesClientTest, DoorAnswersTranslateReferencesAndKeepOtherNames) {
  LogIn();
  // "door1" has no "$" and is kept as the server wrote it, while "D1$2" is a reference and becomes
  // the tree's door channel. Device and channel number are the same parts a door command sends.
  orb::DRef<QOVRAMessage> got =
      Query<QueryDoorInfoMsg>(kCmdQueryDoorInfo, {{7, "door1^5"}, {6, "D1$2^1"}});
  ASSERT_TRUE(got);
  ASSERT_EQ(0, got->GetBody()->m_result);
  const std::vector<DoorInfoItem>& items = got->GetBodyAs<QueryDoorInfoMsg>()->m_items;
  ASSERT_EQ(2u, items.size());
  EXPECT_STREQ("door1", items[0].m_channelId);
  EXPECT_EQ(5, items[0].m_value);
  EXPECT_STREQ("D1$7$0$2", items[1].m_channelId);
  EXPECT_EQ(1, items[1].m_value);
}

// ----------------------------------------------------------------- pushes

TEST_F(PesClientTest, DeviceStatusPushesSetTheTreeAndNotify) {
  LogIn();
  // Among the values tried, 1 stays 1, while both 0 and 3 are stored and reported as 2.
  const struct {
    uint8_t pushed;
    int32_t status;
  } cases[] = {{0, 2}, {1, 1}, {3, 2}};
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pushed));
    CFLCUDeviceStatusRequest push;
    orb::DFieldCopy(push.m_id, "D1");
    push.m_status = c.pushed;
    peer.Send(linktest::PushText(push));
    // Waits for the notice belonging to this push. Notices are counted from 0 and each round adds
    // one, hence the running n.
    orb::DRef<QOVRAMessage> notice =
        world.callback->WaitForNth(kCmdPecDevStatusNotify, kMsgKindNotify, n++);
    ASSERT_TRUE(notice);
    EXPECT_STREQ("D1", notice->GetBodyAs<PecDevStatusNotifyMsg>()->m_deviceId);
    EXPECT_EQ(c.status, notice->GetBodyAs<PecDevStatusNotifyMsg>()->m_status);
    // Starts at 0, which no case expects, so a call that leaves it alone would show. It is read
    // right after the notice, which requires the tree to be updated before the notice goes out.
    int32_t inTree = 0;
    ASSERT_EQ(0, world.mainTree.GetImp()->GetDeviceStatus("D1", &inTree));
    EXPECT_EQ(c.status, inTree);
  }
}

TEST_F(PesClientTest, EnvReportsBecomeDoorAndAlarmHostNotices) {
  LogIn();
  // One pushed report and what should come of it. For doors state is the door state and state2 is
  // not compared. For alarm hosts the two are the report types.
  struct Case {
    const char* name;
    const char* id;
    uint32_t devtype;
    uint32_t subType;
    const char* message;
    int32_t cmd;  // 0: nothing is posted
    int32_t state;
    int32_t state2;
    const char* channel;
  };
  // An unknown reference such as D1$9 is dropped, but a plain name behaves differently by device
  // type: "gate" is passed on for a door, while "host" posts nothing for an alarm host. For doors,
  // message "7" counts as 0. For alarm hosts, "6" gives type 1 and "8" gives type 2.
  const Case cases[] = {
      {"door opened", "D1$2", 1, 23, "1", kCmdDCtrlReport, 1, 0, "D1$7$0$2"},
      {"door closed", "D1$2", 1, 23, "0", kCmdDCtrlReport, 0, 0, "D1$7$0$2"},
      {"door other message", "D1$2", 1, 24, "7", kCmdDCtrlReport, 0, 0, "D1$7$0$2"},
      {"door 24 open", "D1$2", 1, 24, "1", kCmdDCtrlReport, 1, 0, "D1$7$0$2"},
      {"door sub-type 25", "D1$2", 1, 25, "1", 0, 0, 0, ""},
      {"door not in the tree", "D1$9", 1, 23, "1", 0, 0, 0, ""},
      {"door by its own name", "gate", 1, 23, "1", kCmdDCtrlReport, 1, 0, "gate"},
      {"alarm host state", "D1$5", 2, 101, "6", kCmdAHostReport, 1, 1, "D1$3$0$5"},
      {"alarm host both states", "12$3", 2, 103, "8", kCmdAHostReport, 2, 2, "12$3$0$3"},
      {"alarm host other sub-type", "D1$5", 2, 102, "1", 0, 0, 0, ""},
      {"alarm host input not in the tree", "D1$6", 2, 101, "1", 0, 0, 0, ""},
      {"alarm host without reference", "host", 2, 101, "1", 0, 0, 0, ""},
      {"other device type", "D1$5", 3, 101, "1", 0, 0, 0, ""},
  };
  // Index of the next status notice. Each case pushes one marker, whether or not its report leads
  // to a notice.
  size_t markers = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Serves twice: as the base the count is compared with after the push, and as the zero-based
    // index of the notice this case may add.
    const size_t doors = world.callback->Count(kCmdDCtrlReport, kMsgKindNotify);
    const size_t hosts = world.callback->Count(kCmdAHostReport, kMsgKindNotify);
    CFLCUEnvReportRequest push;
    orb::DFieldCopy(push.m_id, c.id);
    push.m_devtype = c.devtype;
    push.m_subType = c.subType;
    orb::DFieldCopy(push.m_message, c.message);
    push.m_time = 1700000000;
    peer.Send(linktest::PushText(push));
    // A status push behind it: once its notice is out, the report was read.
    CFLCUDeviceStatusRequest marker;
    orb::DFieldCopy(marker.m_id, "D1");
    peer.Send(linktest::PushText(marker));
    ASSERT_TRUE(world.callback->WaitForNth(kCmdPecDevStatusNotify, kMsgKindNotify, markers++));
    // Checked after the marker's notice, because the absence of a report proves something just
    // when the report is known to have been handled. This depends on the client working through
    // pushes in the order they arrive.
    EXPECT_EQ(doors + (c.cmd == kCmdDCtrlReport ? 1u : 0u),
              world.callback->Count(kCmdDCtrlReport, kMsgKindNotify));
    EXPECT_EQ(hosts + (c.cmd == kCmdAHostReport ? 1u : 0u),
              world.callback->Count(kCmdAHostReport, kMsgKindNotify));
    if (c.cmd == kCmdDCtrlReport) {
      orb::DRef<QOVRAMessage> notice =
          world.callback->WaitForNth(kCmdDCtrlReport, kMsgKindNotify, doors);
      ASSERT_TRUE(notice);
      const auto* door = notice->GetBodyAs<DCtrlReportMsg>();
      EXPECT_STREQ(c.channel, door->m_channelId);
      EXPECT_EQ(c.state, door->m_doorState);
      EXPECT_EQ(1700000000, door->m_time);
    } else if (c.cmd == kCmdAHostReport) {
      orb::DRef<QOVRAMessage> notice =
          world.callback->WaitForNth(kCmdAHostReport, kMsgKindNotify, hosts);
      ASSERT_TRUE(notice);
      const auto* host = notice->GetBodyAs<AHostReportMsg>();
      EXPECT_STREQ(c.channel, host->m_channelId);
      EXPECT_EQ(c.state, host->m_reportType);
      EXPECT_EQ(c.state2, host->m_reportType2);
      // The number from the message is passed on unchanged beside the derived types: message "8"
      // gives types 2 and 2, and a value of 8.
      EXPECT_EQ(std::atoi(c.message), host->m_reportValue);
      EXPECT_EQ(1700000000, host->m_time);
    }
  }
}

}  // namespace
