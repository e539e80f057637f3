// The power-environment server end to end: a host logged in through the
// exported functions reaches the simulated power-environment server with
// the door and alarm-host interface (the server manager learns the door
// controller's server from the management server), hears its answers and
// pushes, loses and regains the connection, and logs out, which ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/pec_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_codes.h"
#include "core/qovra_entity.h"
#include "core/qovra_pec.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_pes.h"
#include "support/fake_clock.h"

namespace {

using simplatform::SimCms;
using simplatform::SimFault;
using simplatform::SimPes;

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;
// The fixture tree's door controller, its door and an alarm input.
constexpr const char* kDoorDevice = "1004";
constexpr const char* kDoor = "1004$7$0$0";
constexpr const char* kAlarmInput = "1001$3$0$0";
// The module's reconnect and heartbeat periods, and how long a test waits
// for the timer thread, which looks at the clock once a second, to act on
// a moved clock.
constexpr int64_t kReconnectPeriodMs = 60000;
constexpr int64_t kHeartbeatPeriodMs = 40000;
constexpr int32_t kTickWaitMs = 1500;

// What the door and alarm-host interface's callback saw.
struct Entry : integration_test::CallbackEntry {
  std::string channel;
  int32_t state = 0;
  int32_t state2 = 0;
  int64_t time = 0;
  std::vector<Qovra::DoorInfoItem> doors;
};

Entry ReadEntry(const Qovra::QOVRACBMessage& body) {
  Entry e{integration_test::ReadCallbackEntry(body), "", 0, 0, 0, {}};
  if (auto* doors = dynamic_cast<const Qovra::QueryDoorInfoMsg*>(&body)) e.doors = doors->m_items;
  if (auto* door = dynamic_cast<const Qovra::DCtrlReportMsg*>(&body)) {
    e.channel = door->m_channelId;
    e.state = door->m_doorState;
    e.time = door->m_time;
  }
  if (auto* host = dynamic_cast<const Qovra::AHostReportMsg*>(&body)) {
    e.channel = host->m_channelId;
    e.state = host->m_reportType;
    e.state2 = host->m_reportType2;
    e.time = host->m_time;
  }
  if (auto* status = dynamic_cast<const Qovra::PecDevStatusNotifyMsg*>(&body)) {
    e.channel = status->m_deviceId;
    e.state = status->m_status;
  }
  return e;
}

using PecLog = integration_test::CallbackLog<Entry, ReadEntry>;

class PesRoadTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, integration_test::LoadFixtureTree(cms));
    ASSERT_EQ(0, pes.Start());
    cms.SetPesServer("PES1", "127.0.0.1:" + std::to_string(pes.Port()), {kDoorDevice, "1001"});
    ASSERT_EQ(0, cms.Start());
    CreateInstance();
    pec = integration_test::FuncInterface<Qovra::IQOVRAPec>(handle, Qovra::kFuncPec);
    ASSERT_NE(nullptr, pec);
    ASSERT_EQ(0, pec->SetCallback(&PecLog::Record, &log));
  }
  void TearDown() override {
    if (pec != nullptr) pec->RemoveCallback(&PecLog::Record, &log);
    SimPlatformTest::TearDown();
    pes.Stop();
  }

  // Logs in, loads the tree (the door's device is looked up in it) and
  // waits until the power-environment module serves: until then a query is
  // answered 45.
  void LogInAndWaitForTheServer() {
    LogInAndLoadTree();
    ASSERT_TRUE(pes.WaitForLoggedIn(1));
    WaitUntilServed();
  }
  void WaitUntilServed() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    Entry answer;
    do {
      const int32_t seq = pec->QueryDoorInfo(kDoorDevice);
      ASSERT_GT(seq, 0);
      ASSERT_TRUE(log.AnswerOf(seq, &answer));
      if (answer.result != Qovra::kReplyNoPesSession) break;
      // The login answer is on its way to the module.
      std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(0, answer.result);
  }
  int32_t Result(int32_t seq) {
    Entry answer;
    if (seq <= 0 || !log.AnswerOf(seq, &answer)) return -999;
    return answer.result;
  }
  // Bodies of the requests of operation that reached the server.
  std::vector<std::string> Bodies(uint32_t operation) {
    std::vector<std::string> out;
    for (const auto& r : pes.Requests()) {
      if (!r.answer && r.operation == operation) out.push_back(r.body);
    }
    return out;
  }

  SimPes pes;
  PecLog log;
  Qovra::IQOVRAPec* pec = nullptr;
};

TEST_F(PesRoadTest, DoorCommandsAndQueriesReachTheServerAndAnswerTheHost) {
  pes.SetEnvEntries(101, 5, {{6, "1004$0^1"}, {6, "gate^0"}});
  LogInAndWaitForTheServer();
  // The door controller's server was asked of the management server.
  bool asked = false;
  for (const auto& r : cms.Requests()) {
    asked = asked || (!r.answer && r.operation == SimCms::kOpGetDevDms &&
                      r.body.find("devid=1004") != std::string::npos);
  }
  EXPECT_TRUE(asked);

  Entry doors;
  ASSERT_TRUE(log.AnswerOf(pec->QueryDoorInfo(kDoorDevice), &doors));
  ASSERT_EQ(0, doors.result);
  ASSERT_EQ(2u, doors.doors.size());
  EXPECT_STREQ(kDoor, doors.doors[0].m_channelId);
  EXPECT_EQ(1, doors.doors[0].m_value);
  EXPECT_STREQ("gate", doors.doors[1].m_channelId);
  EXPECT_EQ("userId=0&id=1004&devtype=101&subType=5&startTime=0&endtime=0",
            Bodies(SimPes::kOpEnvQuery).back());

  EXPECT_EQ(0, Result(pec->SetDoorCmd(kDoor, 2, 100, 200)));
  ASSERT_EQ(1u, Bodies(SimPes::kOpDoorProgram).size());
  EXPECT_NE(std::string::npos, Bodies(SimPes::kOpDoorProgram)[0].find(
                                   "<DeviceId>1004$0</DeviceId>\n    <Type>2</Type>\n"
                                   "    <StartTime>100</StartTime>\n    <EndTime>200</EndTime>"))
      << Bodies(SimPes::kOpDoorProgram)[0];
  EXPECT_EQ(0, Result(pec->SetAHost(kAlarmInput, Qovra::kAHostIdAlarmInChannel, 1, 0, 0)));
  ASSERT_EQ(1u, Bodies(SimPes::kOpSetAlarmHost).size());
  EXPECT_NE(std::string::npos,
            Bodies(SimPes::kOpSetAlarmHost)[0].find("<DeviceId>1001$0</DeviceId>"));

  // A refused command, and a door the tree does not have.
  pes.AddFault({SimFault::kAnswerStatus, SimPes::kOpDoorProgram, 1});
  EXPECT_EQ(Qovra::kReplyPesStatus, Result(pec->SetDoorCmd(kDoor, 1, 0, 0)));
  EXPECT_EQ(Qovra::kReplyChannelUnknown, Result(pec->SetDoorCmd("1004$7$0$5", 1, 0, 0)));
  EXPECT_EQ(2u, Bodies(SimPes::kOpDoorProgram).size());
}

TEST_F(PesRoadTest, PushedStatusAndReportsReachTheHost) {
  LogInAndWaitForTheServer();
  ASSERT_EQ(1, pes.PushEnvReport("1004$0", 1, 23, "1", 1700000000));
  Entry door;
  ASSERT_TRUE(log.NoticeOf(Qovra::kCmdDCtrlReport, &door));
  EXPECT_EQ(kDoor, door.channel);
  EXPECT_EQ(1, door.state);
  EXPECT_EQ(1700000000, door.time);

  ASSERT_EQ(1, pes.PushEnvReport("1001$0", 2, 103, "4", 1700000001));
  Entry host;
  ASSERT_TRUE(log.NoticeOf(Qovra::kCmdAHostReport, &host));
  EXPECT_EQ(kAlarmInput, host.channel);
  EXPECT_EQ(2, host.state);
  EXPECT_EQ(2, host.state2);

  ASSERT_EQ(1, pes.PushDeviceStatus(kDoorDevice, 0));
  Entry status;
  ASSERT_TRUE(log.NoticeOf(Qovra::kCmdPecDevStatusNotify, &status));
  EXPECT_EQ(kDoorDevice, status.channel);
  EXPECT_EQ(2, status.state);
}

TEST_F(PesRoadTest, LossAnswersTheWaitingCallerAndTheServerIsReachedAgain) {
  qovra_test::OffsetClock clock;
  LogInAndWaitForTheServer();
  pes.AddFault({SimFault::kCloseBeforeAnswer, SimPes::kOpDoorProgram, 1});
  EXPECT_EQ(Qovra::kReplyNoPesSession, Result(pec->SetDoorCmd(kDoor, 1, 0, 0)));
  // The reconnect timer is armed with the loss; the clock moves its period
  // on until the module has logged in again.
  bool again = false;
  for (int i = 0; i < 5 && !again; ++i) {
    clock.Advance(kReconnectPeriodMs);
    again = pes.WaitFor([&] { return pes.LoginCount() >= 2; }, 3000);
  }
  ASSERT_TRUE(again);
  WaitUntilServed();
  EXPECT_EQ(0, Result(pec->SetDoorCmd(kDoor, 1, 0, 0)));
}

// A server that stops answering anything, heartbeats included, is taken for
// lost after three heartbeat periods of silence: the caller it left waiting
// hears 45, and the module logs in again once the server answers again.
TEST_F(PesRoadTest, SilentServerIsLostAndItsCallerAnswered) {
  qovra_test::OffsetClock clock;
  LogInAndWaitForTheServer();
  pes.AddFault({SimFault::kStall, simplatform::SimFaultRule::kAnyOperation});
  const int32_t seq = pec->SetDoorCmd(kDoor, 1, 0, 0);
  ASSERT_GT(seq, 0);
  Entry answer;
  bool answered = false;
  for (int i = 0; i < 12 && !answered; ++i) {
    clock.Advance(kHeartbeatPeriodMs);
    answered = log.WaitFor(
        [seq](const Entry& e) { return e.kind == Qovra::kMsgKindResponse && e.seq == seq; },
        &answer, kTickWaitMs);
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(Qovra::kReplyNoPesSession, answer.result);
  pes.ClearFaults();
  const int32_t logins = pes.LoginCount();
  bool again = false;
  for (int i = 0; i < 5 && !again; ++i) {
    clock.Advance(kReconnectPeriodMs);
    again = pes.WaitFor([&] { return pes.LoginCount() > logins && pes.LoggedInConnections() == 1; },
                        3000);
  }
  ASSERT_TRUE(again);
  WaitUntilServed();
}

TEST_F(PesRoadTest, LogoutEndsTheSession) {
  LogInAndWaitForTheServer();
  ASSERT_EQ(QOVRA_OK, QOVRA_Logout(handle, kTimeoutMs));
  // The module is stopped with its connection.
  EXPECT_TRUE(pes.WaitFor([&] { return pes.OpenConnections() == 0; }, kTimeoutMs));
  EXPECT_EQ(0, pes.LoggedInConnections());
  const size_t sent = Bodies(SimPes::kOpDoorProgram).size();
  // Nothing routes door commands any more: the command is not sent.
  EXPECT_LT(pec->SetDoorCmd(kDoor, 1, 0, 0), 0);
  EXPECT_EQ(sent, Bodies(SimPes::kOpDoorProgram).size());
}

}  // namespace
