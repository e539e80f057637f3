// The picture server end to end: the simulated management server lists the
// simulated picture server, the library's picture-server client logs in
// after the management login, and the host's picture monitor, the
// server's pushes and the connection's loss are checked where the host
// sees them. Picture monitors have no export of their own: they are driven
// through the instance's bay interface, the layer right under the exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "capi/cpdll_qovra.h"
#include "core/bay_msgs.h"
#include "core/qovra_bay.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_entity.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_pcs.h"
#include "support/fake_clock.h"
#include "support/wait.h"
#include "tree_status.h"

namespace {

using simplatform::SimPcs;

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;
constexpr int64_t kReconnectPeriodMs = 60000;
// The checkpoint channel of the fixture tree: channel 1 of device 1003.
constexpr char kLane[] = "1003$1$0$1";

// What the host's bay callback received: answers and notices by command.
struct BayEntry : integration_test::CallbackEntry {
  int32_t alarmKind = 0;
  std::string channel;
  int32_t pcsSession = 0;
};

BayEntry ReadBayEntry(const Qovra::QOVRACBMessage& body) {
  BayEntry e{integration_test::ReadCallbackEntry(body), 0, "", 0};
  if (auto* alarm = dynamic_cast<const Qovra::PicDpAlarmMsg*>(&body); alarm != nullptr && alarm->m_alarm) {
    e.alarmKind = alarm->m_alarm->m_alarmKind;
    e.channel = alarm->m_alarm->m_channelId;
  }
  if (auto* stop = dynamic_cast<const Qovra::StopPicMonitorExMsg*>(&body)) e.pcsSession = stop->m_pcsSession;
  return e;
}

using BayLog = integration_test::CallbackLog<BayEntry, ReadBayEntry>;

struct PictureLog {
  std::mutex lock;
  std::vector<std::pair<int32_t, std::string>> parts;  // kind, bytes

  static void QOVRA_CALL Record(int32_t, const char* camera, const char* data, int32_t length,
                                void* user, int32_t kind) {
    auto* log = static_cast<PictureLog*>(user);
    std::lock_guard<std::mutex> guard(log->lock);
    log->parts.emplace_back(kind, std::string(camera) + ":" + std::string(data, static_cast<size_t>(length)));
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return parts.size();
  }
};

class PictureServerRoadTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, integration_test::LoadFixtureTree(cms));
    ASSERT_EQ(0, pcs.StartAll());
    const std::string host = simplatform::SimServer::kHost;
    cms.SetServerList(12, {{"PCS1", host + ":" + std::to_string(pcs.Port())}});
    ASSERT_EQ(0, cms.Start());
    CreateInstance();
    ASSERT_EQ(QOVRA_OK, Login());
    ASSERT_EQ(QOVRA_OK, LoadTree(&documentLength));
    bay = integration_test::FuncInterface<Qovra::IQOVRABay>(handle, Qovra::kFuncBay);
    ASSERT_NE(nullptr, bay);
    ASSERT_EQ(0, bay->SetCallback(&BayLog::Record, &log));
    ASSERT_TRUE(pcs.WaitForLoggedIn(1));
  }
  void TearDown() override {
    SimPlatformTest::TearDown();
    pcs.Stop();
  }

  // The first entry of cmd (and seq, when not negative), waiting for it.
  bool Find(int32_t cmd, int32_t seq, BayEntry* out) {
    return log.WaitFor([&](const BayEntry& e) { return e.cmd == cmd && (seq < 0 || e.seq == seq); }, out);
  }
  // Starts a picture monitor of kLane once the client has read its login
  // answer (until then the interface sends nothing); its answer's result.
  int32_t StartMonitor(int32_t* seq) {
    EXPECT_TRUE(qovra_test::WaitUntil([&] {
      *seq = bay->StartPicMonitor(kLane, &PictureLog::Record, &pictures);
      return *seq > 0;
    }));
    BayEntry answer{};
    if (!Find(Qovra::kCmdStartPicMonitor, *seq, &answer)) return -999;
    return answer.result;
  }
  // The status attribute of a device in the tree the host reads.
  std::string DeviceStatusInTree(const char* device) {
    return integration_test::DeviceStatusInTree(handle, documentLength, device, kTimeoutMs);
  }


  qovra_test::OffsetClock clock;
  SimPcs pcs;
  BayLog log;
  PictureLog pictures;
  Qovra::IQOVRABay* bay = nullptr;
  int32_t documentLength = 0;
};

TEST_F(PictureServerRoadTest, PictureMonitorDeliversPicturePartsWithTheirKinds) {
  pcs.SetPictureSession(31);
  int32_t seq = 0;
  ASSERT_EQ(0, StartMonitor(&seq));
  ASSERT_TRUE(pcs.Feed().WaitForConnections(1));
  pcs.Feed().SendParts({{13, false, "H"}, {26, false, "D1"}, {26, false, "D2"}, {26, true, "E"}, {0, true, "x"}});
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return pictures.Count() >= 4; }));
  {
    std::lock_guard<std::mutex> guard(pictures.lock);
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {0, "1003$1$0$1:H"}, {1, "1003$1$0$1:D1"}, {1, "1003$1$0$1:D2"}, {2, "1003$1$0$1:E"}};
    EXPECT_EQ(expected, pictures.parts);
  }

  const int32_t stop = bay->StopPicMonitor(seq);
  ASSERT_GT(stop, 0);
  BayEntry stopped{};
  ASSERT_TRUE(Find(Qovra::kCmdStopPicMonitor, stop, &stopped));
  EXPECT_EQ(0, stopped.result);
  EXPECT_EQ(31, stopped.pcsSession);
  ASSERT_TRUE(pcs.WaitFor([&] { return pcs.RequestCount(SimPcs::kOpStopCarInfo) == 1; }, kTimeoutMs));
  ASSERT_TRUE(pcs.Feed().WaitFor([&] { return pcs.Feed().OpenConnections() == 0; }, kTimeoutMs));
  EXPECT_EQ(4u, pictures.Count());
}

TEST_F(PictureServerRoadTest, PushedAlarmsAndDeviceStatesReachTheHost) {
  int32_t seq = 0;
  ASSERT_EQ(0, StartMonitor(&seq));  // the client is logged in from here on
  ASSERT_EQ(1, pcs.PushDpAlarm("1003", 1, 56));
  BayEntry alarm{};
  ASSERT_TRUE(Find(Qovra::kCmdPicDpAlarm, -1, &alarm));
  EXPECT_EQ(327, alarm.alarmKind);
  EXPECT_EQ(kLane, alarm.channel);

  // The fixture has device 1003 off line; the server says it is on line,
  // then something else, which the tree holds as off line.
  EXPECT_EQ("0", DeviceStatusInTree("1003"));
  ASSERT_EQ(1, pcs.PushInternalDeviceStatus("1003", 1));
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return DeviceStatusInTree("1003") == "1"; }));
  ASSERT_EQ(1, pcs.PushInternalDeviceStatus("1003", 3));
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return DeviceStatusInTree("1003") == "2"; }));
}

TEST_F(PictureServerRoadTest, LostConnectionIsToldAndTheClientLogsInAgain) {
  int32_t seq = 0;
  ASSERT_EQ(0, StartMonitor(&seq));
  pcs.CloseConnections();
  BayEntry closed{};
  ASSERT_TRUE(Find(Qovra::kCmdPcsClose, -1, &closed));
  // The next attempt comes with the reconnect period; the management
  // server's heartbeat shows the timers took the moved clock.
  bool again = false;
  for (int attempt = 0; attempt < 5 && !again; ++attempt) {
    const size_t beats = cms.Heartbeats().size();
    clock.Advance(kReconnectPeriodMs);
    ASSERT_TRUE(cms.WaitFor([&] { return cms.Heartbeats().size() > beats; }, kTimeoutMs));
    again = pcs.WaitFor([&] { return pcs.LoginCount() >= 2; }, 3000);
  }
  ASSERT_TRUE(again);
  ASSERT_TRUE(pcs.WaitForLoggedIn(1));
  int32_t next = 0;
  EXPECT_EQ(0, StartMonitor(&next));
  EXPECT_NE(seq, next);
}

}  // namespace
