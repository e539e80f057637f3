// The device and alarm servers end to end through the exported functions:
// the simulated management server lists the simulated device and alarm
// servers (each on its own loopback port), the library's server manager
// starts their clients after the login, and what the host asks for is
// checked where it arrives, on the simulated servers.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/d_field_text.h"
#include "capi/cpdll_qovra.h"
#include "core/alarm_msgs.h"
#include "core/qovra_alarm.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_entity.h"
#include "protocol/text_scan.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_ads.h"
#include "simplatform/sim_dms.h"
#include "status_log.h"
#include "tree_status.h"
#include "support/fake_clock.h"
#include "support/wait.h"

namespace {

using simplatform::SimAds;
using simplatform::SimCms;
using simplatform::SimDms;
using simplatform::SimFault;
using simplatform::SimFaultRule;
using simplatform::SimRequestRecord;

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;
// The server clients' reconnect period, and the management-server client's
// re-login period.
constexpr int64_t kReconnectPeriodMs = 60000;
constexpr int64_t kReloginPeriodMs = 10000;
constexpr uint32_t kDmsSession = 55;
// Results the host sees.
constexpr int32_t kNoDeviceServer = 20;
constexpr int32_t kNoAlarmServer = 21;
constexpr int32_t kAlarmQueryFailed = 1000556;
constexpr int32_t kNoRight = 8;
constexpr int32_t kChannelUnknown = 10;
constexpr int32_t kAlarmTypeMismatch = 24;

// The value of key in a url-encoded form, or "<absent>".
std::string FormValue(std::string_view form, std::string_view key) {
  std::string value = "<absent>";
  protocol::ForEachFormPair(form, [&](std::string_view k, std::string_view v) {
    if (k == key) value = std::string(v);
  });
  return value;
}

// What the host's alarm callback received.
struct AlarmSeen {
  std::string alarmId;
  int32_t deviceType = 0;
  std::string channelId;
  std::string deviceName;
  std::string message;
  int32_t alarmType = 0;
  int32_t status = 0;
  int32_t level = 0;
  int64_t time = 0;
  std::string data;
  std::string picture;
};

struct AlarmLog {
  std::mutex lock;
  std::vector<AlarmSeen> alarms;

  static void QOVRA_CALL Record(const char* alarmId, int32_t deviceType, const char* channelId,
                                const char* deviceName, const char*, const char*,
                                const char* message, int32_t alarmType, int32_t status,
                                int32_t level, int64_t time, const uint8_t* data,
                                uint32_t dataLength, const uint8_t* picture,
                                uint32_t pictureLength, void* user) {
    auto* log = static_cast<AlarmLog*>(user);
    AlarmSeen seen;
    seen.alarmId = alarmId;
    seen.deviceType = deviceType;
    seen.channelId = channelId;
    seen.deviceName = deviceName;
    seen.message = message;
    seen.alarmType = alarmType;
    seen.status = status;
    seen.level = level;
    seen.time = time;
    if (data != nullptr) seen.data.assign(reinterpret_cast<const char*>(data), dataLength);
    if (picture != nullptr) {
      seen.picture.assign(reinterpret_cast<const char*>(picture), pictureLength);
    }
    std::lock_guard<std::mutex> guard(log->lock);
    log->alarms.push_back(seen);
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return alarms.size();
  }
  AlarmSeen At(size_t i) {
    std::lock_guard<std::mutex> guard(lock);
    return alarms.at(i);
  }
};

class DeviceAlarmServersRoadTest : public integration_test::SimPlatformTest {
 protected:
  void TearDown() override {
    SimPlatformTest::TearDown();
    dms.Stop();
    ads.Stop();
  }

  // The platform as the simulated platform program runs it: the device
  // server serves devices 1001 and 1004; withAds false lists no alarm
  // server, secondAds (started) is listed after the alarm server.
  void StartPlatform(bool withAds = true, const SimAds* secondAds = nullptr) {
    ASSERT_EQ(0, integration_test::LoadFixtureTree(cms));
    dms.SetSession(kDmsSession);
    ASSERT_EQ(0, dms.Start());
    ASSERT_EQ(0, ads.Start());
    const std::string host = simplatform::SimServer::kHost;
    const std::string dmsAddr = host + ":" + std::to_string(dms.Port());
    cms.SetServerList(4, {{"DMS1", dmsAddr}});
    std::vector<simplatform::SimServerEntry> adsList;
    if (withAds) adsList.push_back({"ADS1", host + ":" + std::to_string(ads.Port())});
    if (secondAds != nullptr) adsList.push_back({"ADS2", host + ":" + std::to_string(secondAds->Port())});
    cms.SetServerList(16, adsList);
    cms.SetDeviceServer("1001", "DMS1", dmsAddr);
    cms.SetDeviceServer("1004", "DMS1", dmsAddr);
    ASSERT_EQ(0, cms.Start());
    CreateInstance();
    ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRAAlarmCallback(handle, &AlarmLog::Record, &alarms));
  }
  // Logs in, loads the tree and waits until both server clients serve:
  // the server having accepted a login does not yet mean the client read
  // the answer, so a first command is repeated while it is refused for a
  // session not yet logged in.
  void LogInEverywhere(const char* user = "demo", const char* password = "demo") {
    ASSERT_EQ(QOVRA_OK, Login(user, password));
    ASSERT_EQ(QOVRA_OK, LoadTree(&documentLength));
    ASSERT_TRUE(dms.WaitForLoggedIn(1));
    ASSERT_TRUE(ads.WaitForLoggedIn(1));
    ExpectDeviceServerServes();
    ASSERT_TRUE(qovra_test::WaitUntil([&] {
      int32_t count = 0;
      return CountAlarms("1001$1$0$0", 1, &count) == QOVRA_OK;
    }));
  }
  void ExpectDeviceServerServes() {
    EXPECT_TRUE(qovra_test::WaitUntil([&] { return Direction("1001$1$0$1", 1, 1, false) == QOVRA_OK; }));
  }

  int32_t Direction(const char* camera, int32_t command, int32_t step, bool stop) {
    QOVRAPtzDirectionInfo info{};
    std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", camera);
    info.command = command;
    info.step = step;
    info.stop = stop ? 1 : 0;
    return QOVRA_PtzDirection(handle, &info, kTimeoutMs);
  }
  int32_t CountAlarms(const char* channel, int32_t type, int32_t* count) {
    QOVRAAlarmQuery query{};
    std::snprintf(query.channel_id, sizeof(query.channel_id), "%s", channel);
    query.start_time = 1000;
    query.end_time = 2000;
    query.alarm_type = type;
    return QOVRA_QueryAlarmCount(handle, &query, count, kTimeoutMs);
  }
  int32_t EnableAlarm() {
    QOVRAAlarmEnableItem item{};
    std::snprintf(item.id, sizeof(item.id), "%s", "1001");
    item.channel = 0;
    item.input = 0;
    item.alarm_type = 1;
    QOVRAAlarmEnableInfo info{1, &item};
    return QOVRA_EnableAlarm(handle, &info, kTimeoutMs);
  }

  // The client's requests of an operation that reached a server, in order.
  static std::vector<SimRequestRecord> RequestsNamed(const simplatform::SimServer& server,
                                                     const std::string& name) {
    std::vector<SimRequestRecord> out;
    for (const auto& r : server.Requests()) {
      if (!r.answer && r.name == name) out.push_back(r);
    }
    return out;
  }
  // The status attribute of a device in the tree the host reads.
  std::string DeviceStatusInTree(const char* device) {
    return integration_test::DeviceStatusInTree(handle, documentLength, device, kTimeoutMs);
  }

  // Moves the clock one reconnect period at a time (each move taken up by
  // the timers, which the management server's heartbeat shows) until the
  // server has seen logins logins.
  bool ReconnectsTo(const simplatform::SimSessionServer& server, int32_t logins) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const size_t beats = cms.Heartbeats().size();
      clock.Advance(kReconnectPeriodMs);
      if (!cms.WaitFor([&] { return cms.Heartbeats().size() > beats; }, kTimeoutMs)) return false;
      if (server.WaitFor([&] { return server.LoginCount() >= logins; }, 3000)) return true;
    }
    return false;
  }

  qovra_test::OffsetClock clock;
  SimDms dms;
  SimAds ads;
  AlarmLog alarms;
  int32_t documentLength = 0;
};

TEST_F(DeviceAlarmServersRoadTest, PtzCommandsReachTheDeviceServerOfTheCamera) {
  StartPlatform();
  LogInEverywhere();
  // The client logged in with the management-server user's id and name.
  const auto logins = RequestsNamed(dms, "cuConnectToDMS");
  ASSERT_EQ(1u, logins.size());
  EXPECT_EQ("27", FormValue(logins[0].body, "clientid"));
  EXPECT_EQ("demo", FormValue(logins[0].body, "clientname"));

  ASSERT_EQ(QOVRA_OK, Direction("1001$1$0$1", 4, 300, false));
  auto ptz = RequestsNamed(dms, "cuPtz");
  ASSERT_FALSE(ptz.empty());
  EXPECT_EQ(kDmsSession, ptz.back().session);
  EXPECT_EQ(27u, ptz.back().id);
  EXPECT_EQ("1001", FormValue(ptz.back().body, "id"));
  EXPECT_EQ("1", FormValue(ptz.back().body, "channelno"));
  EXPECT_EQ("4", FormValue(ptz.back().body, "direct"));
  // The step travels as one byte.
  EXPECT_EQ("44", FormValue(ptz.back().body, "stepX"));
  EXPECT_EQ("44", FormValue(ptz.back().body, "stepY"));
  EXPECT_EQ("0", FormValue(ptz.back().body, "stop"));
  ASSERT_EQ(QOVRA_OK, Direction("1001$1$0$1", 4, 3, true));
  EXPECT_EQ("1", FormValue(RequestsNamed(dms, "cuPtz").back().body, "stop"));

  // Lens operation 4: the device's operation 2 of type 2.
  QOVRAPtzDirectionInfo lens{};
  std::snprintf(lens.camera_id, sizeof(lens.camera_id), "%s", "1001$1$0$0");
  lens.command = 4;
  lens.step = 2;
  ASSERT_EQ(QOVRA_OK, QOVRA_PtzCameraOperation(handle, &lens, kTimeoutMs));
  const auto camera = RequestsNamed(dms, "cuCameraOperation");
  ASSERT_EQ(1u, camera.size());
  EXPECT_EQ("2", FormValue(camera[0].body, "operation"));
  EXPECT_EQ("2", FormValue(camera[0].body, "type"));
  EXPECT_EQ("0", FormValue(camera[0].body, "channelno"));
  EXPECT_EQ("1001", FormValue(camera[0].body, "id"));
  // A camera without the PTZ right is refused by the library.
  std::snprintf(lens.camera_id, sizeof(lens.camera_id), "%s", "1001$1$0$1");
  EXPECT_EQ(kNoRight, QOVRA_PtzCameraOperation(handle, &lens, kTimeoutMs));
  EXPECT_EQ(1u, RequestsNamed(dms, "cuCameraOperation").size());

  // A preset, its name cut to 31 characters.
  const std::string name(40, 'p');
  QOVRAPrePointOperation preset{};
  std::snprintf(preset.camera_id, sizeof(preset.camera_id), "%s", "1001$1$0$0");
  preset.operation = 2;
  preset.number = 5;
  preset.name = name.c_str();
  ASSERT_EQ(QOVRA_OK, QOVRA_PtzPrePointOperation(handle, &preset, kTimeoutMs));
  const auto points = RequestsNamed(dms, "cuPrePoint");
  ASSERT_EQ(1u, points.size());
  EXPECT_EQ("5", FormValue(points[0].body, "point"));
  EXPECT_EQ("2", FormValue(points[0].body, "type"));
  EXPECT_EQ("0", FormValue(points[0].body, "channelno"));
  EXPECT_EQ("1001", FormValue(points[0].body, "devid"));
  EXPECT_EQ(std::string(31, 'p'), FormValue(points[0].body, "filename"));
  // Numbers outside 1..80 are refused before anything is sent.
  preset.number = 81;
  EXPECT_EQ(QOVRA_ERR_PRESET_NUMBER, QOVRA_PtzPrePointOperation(handle, &preset, kTimeoutMs));
  EXPECT_EQ(1u, RequestsNamed(dms, "cuPrePoint").size());

  QOVRAPtzSitInfo sit{};
  std::snprintf(sit.camera_id, sizeof(sit.camera_id), "%s", "1001$1$0$0");
  sit.x = 10;
  sit.y = 20;
  sit.z = 30;
  ASSERT_EQ(QOVRA_OK, QOVRA_PtzSit(handle, &sit, kTimeoutMs));
  const auto sits = RequestsNamed(dms, "cuSit");
  ASSERT_EQ(1u, sits.size());
  EXPECT_EQ("10", FormValue(sits[0].body, "pointX"));
  EXPECT_EQ("30", FormValue(sits[0].body, "pointZ"));
  EXPECT_EQ("1001", FormValue(sits[0].body, "devid"));

  // A lock another user holds: the device server's refusal.
  dms.SetLockHolder("operator2", 6);
  QOVRAPtzLockInfo lock{};
  std::snprintf(lock.camera_id, sizeof(lock.camera_id), "%s", "1001$1$0$0");
  lock.command = 2;
  EXPECT_EQ(1001000 + SimDms::kLockedStatus, QOVRA_PtzLockCamera(handle, &lock, kTimeoutMs));

  // A camera of a device the device server does not serve, and a camera
  // that device lacks.
  const size_t sent = RequestsNamed(dms, "cuPtz").size();
  EXPECT_EQ(kNoDeviceServer, Direction("1003$1$0$0", 1, 1, false));
  EXPECT_EQ(kChannelUnknown, Direction("1001$1$0$9", 1, 1, false));
  EXPECT_EQ(sent, RequestsNamed(dms, "cuPtz").size());
}

TEST_F(DeviceAlarmServersRoadTest, AlarmEnableCountAndList) {
  StartPlatform();
  LogInEverywhere();
  ASSERT_EQ(QOVRA_OK, EnableAlarm());
  const auto enables = RequestsNamed(ads, "SetAlarmEnable");
  ASSERT_EQ(1u, enables.size());
  // The whole scheme document, naming what the host watches.
  EXPECT_NE(std::string::npos, enables[0].body.find("1001")) << enables[0].body;

  ads.SetAlarmCount(7);
  int32_t count = 0;
  ASSERT_EQ(QOVRA_OK, CountAlarms("1001$3$0$0", 82, &count));
  EXPECT_EQ(7, count);
  const auto counts = RequestsNamed(ads, "cuQueryAlarmCount");
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ("1001", FormValue(counts.back().body, "devid"));
  EXPECT_EQ("0", FormValue(counts.back().body, "channelno"));
  EXPECT_EQ("82", FormValue(counts.back().body, "alarmtype"));
  EXPECT_EQ("1000", FormValue(counts.back().body, "startTime"));
  EXPECT_EQ("2000", FormValue(counts.back().body, "endtime"));

  // Two records, each text filled to its end by the server: the host gets
  // them terminated.
  ads.SetAlarmRecords(2);
  QOVRAAlarmQuery query{};
  std::snprintf(query.channel_id, sizeof(query.channel_id), "%s", "1001$1$0$1");
  query.start_time = 1000;
  query.end_time = 2000;
  query.alarm_type = 1;
  QOVRAAlarmItem items[3] = {};
  QOVRAAlarmList list{3, 0, items};
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryAlarmInfo(handle, &query, &list, 0, 10, kTimeoutMs));
  EXPECT_EQ(2, list.returned);
  EXPECT_EQ(std::string(63, 'a'), std::string(items[1].text));
  const auto lists = RequestsNamed(ads, "cuQueryAlarm");
  ASSERT_EQ(1u, lists.size());
  EXPECT_EQ("1", FormValue(lists[0].body, "channelno"));
  EXPECT_EQ("10", FormValue(lists[0].body, "count"));
  // No more than the caller's room is written.
  QOVRAAlarmItem one[2] = {};
  one[1].value0 = 12345;
  QOVRAAlarmList small{1, 0, one};
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryAlarmInfo(handle, &query, &small, 0, 10, kTimeoutMs));
  EXPECT_EQ(1, small.returned);
  EXPECT_EQ(std::string(63, 'a'), std::string(one[0].text));
  EXPECT_EQ(12345, one[1].value0);

  // A type the channel's unit cannot raise, and a channel outside the
  // tree, never reach the server.
  EXPECT_EQ(kAlarmTypeMismatch, CountAlarms("1001$1$0$1", 2, &count));
  EXPECT_EQ(kChannelUnknown, CountAlarms("1001$1$0$7", 1, &count));
  EXPECT_EQ(counts.size(), RequestsNamed(ads, "cuQueryAlarmCount").size());

  ASSERT_EQ(QOVRA_OK, QOVRA_DisableAlarm(handle, kTimeoutMs));
  EXPECT_EQ(1u, RequestsNamed(ads, "NotifyAlarmSchemeChange").size());
}

using integration_test::AnswerLog;

// The result of the alarm confirmation seq, once it came.
bool ConfirmResultOf(AnswerLog& log, int32_t seq, int32_t* result) {
  integration_test::CallbackEntry found;
  if (!log.WaitFor([seq](const integration_test::CallbackEntry& a) { return a.cmd == Qovra::kCmdConfirmAlarm && a.seq == seq; },
                   &found)) {
    return false;
  }
  *result = found.result;
  return true;
}

// Confirming an alarm has no export of its own: it is driven through the
// instance's alarm interface, the layer right under the exports.
TEST_F(DeviceAlarmServersRoadTest, AlarmConfirmationReachesTheAlarmServer) {
  StartPlatform();
  LogInEverywhere();
  auto* alarm = integration_test::FuncInterface<Qovra::IQOVRAAlarm>(handle, Qovra::kFuncAlarm);
  ASSERT_NE(nullptr, alarm);
  AnswerLog log;
  ASSERT_EQ(0, alarm->SetCallback(&AnswerLog::Record, &log));

  Qovra::AlarmConfirmInfo confirm;
  orb::DFieldCopy(confirm.m_channelId, "1001$3$0$0");
  confirm.m_alarmType = 82;  // an alarm input's alarm
  confirm.m_alarmTime = 1700000000;
  confirm.m_confirmTime = 1700000100;
  orb::DFieldCopy(confirm.m_message, "checked on site");
  const int32_t seq = alarm->ConfirmAlarm(&confirm);
  ASSERT_GT(seq, 0);
  int32_t result = -1;
  ASSERT_TRUE(ConfirmResultOf(log, seq, &result));
  EXPECT_EQ(0, result);
  const auto updates = RequestsNamed(ads, "cuAlarmUpdate");
  ASSERT_EQ(1u, updates.size());
  EXPECT_EQ("1001", FormValue(updates[0].body, "devid"));
  EXPECT_EQ("0", FormValue(updates[0].body, "channelno"));
  EXPECT_EQ("82", FormValue(updates[0].body, "type"));
  EXPECT_EQ("1700000000", FormValue(updates[0].body, "alarmTime"));
  EXPECT_EQ("1700000100", FormValue(updates[0].body, "confirmTime"));
  EXPECT_EQ("checked on site", FormValue(updates[0].body, "message"));

  // Refused by the server: an error, never success.
  SimFaultRule refused{SimFault::kAnswerStatus, 108, 1};
  refused.status = 404;
  ads.AddFault(refused);
  const int32_t second = alarm->ConfirmAlarm(&confirm);
  ASSERT_GT(second, 0);
  ASSERT_TRUE(ConfirmResultOf(log, second, &result));
  EXPECT_EQ(1000404, result);
  EXPECT_EQ(0, alarm->RemoveCallback(&AnswerLog::Record, &log));
}

TEST_F(DeviceAlarmServersRoadTest, RefusedAlarmServerAnswersAreErrors) {
  StartPlatform();
  LogInEverywhere();
  SimFaultRule refused{SimFault::kAnswerStatus, 0, 1};
  refused.status = 500;
  refused.operation = 312;  // SetAlarmEnable
  ads.AddFault(refused);
  EXPECT_EQ(1000500, EnableAlarm());
  refused.operation = SimAds::kOpQueryAlarmCount;
  refused.status = 503;
  ads.AddFault(refused);
  int32_t count = 0;
  EXPECT_EQ(kAlarmQueryFailed, CountAlarms("1001$1$0$0", 1, &count));
  // Sound answers after them.
  EXPECT_EQ(QOVRA_OK, EnableAlarm());
  EXPECT_EQ(QOVRA_OK, CountAlarms("1001$1$0$0", 1, &count));
}

TEST_F(DeviceAlarmServersRoadTest, PushedAlarmReachesTheHostDecoded) {
  StartPlatform();
  LogInEverywhere();
  ASSERT_EQ(QOVRA_OK, EnableAlarm());
  simplatform::SimAlarm alarm;
  alarm.alarm_id = "alarm-77";
  alarm.device_id = "1001";
  alarm.device_name = "Lobby encoder";
  alarm.channel = 1;
  alarm.type = 1;  // an encoder's alarm: its camera 1
  alarm.time = 1700000000;
  alarm.message = "motion";
  // Bytes whose Base64 holds both of the server's own characters.
  alarm.data = std::string("\xfb\xff\x00\x10\xfe", 5);
  alarm.picture = std::string(3000, '\xff') + std::string("\0\x01", 2);
  ASSERT_NE(std::string::npos, SimAds::EncodeBlock(alarm.data).find('-'));
  ASSERT_NE(std::string::npos, SimAds::EncodeBlock(alarm.data).find('+'));
  ASSERT_EQ(1, ads.PushAlarm(alarm));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return alarms.Count() >= 1; }));
  const AlarmSeen seen = alarms.At(0);
  EXPECT_EQ("alarm-77", seen.alarmId);
  EXPECT_EQ("1001$1$0$1", seen.channelId);
  EXPECT_EQ("Lobby encoder", seen.deviceName);
  EXPECT_EQ("motion", seen.message);
  EXPECT_EQ(1, seen.alarmType);
  EXPECT_EQ(1, seen.status);
  EXPECT_EQ(16, seen.level);
  EXPECT_EQ(1, seen.deviceType);
  EXPECT_EQ(1700000000, seen.time);
  EXPECT_EQ(alarm.data, seen.data);
  EXPECT_EQ(alarm.picture, seen.picture);

  // An alarm of a device outside the tree reaches nobody; the next one
  // does.
  alarm.device_id = "9999";
  ASSERT_EQ(1, ads.PushAlarm(alarm));
  alarm.device_id = "1001";
  alarm.alarm_id = "alarm-78";
  alarm.data.clear();
  alarm.picture.clear();
  ASSERT_EQ(1, ads.PushAlarm(alarm));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return alarms.Count() >= 2; }));
  EXPECT_EQ("alarm-78", alarms.At(1).alarmId);
  EXPECT_TRUE(alarms.At(1).data.empty());
  EXPECT_TRUE(alarms.At(1).picture.empty());
  EXPECT_EQ(2u, alarms.Count());
}

TEST_F(DeviceAlarmServersRoadTest, DeviceStatusPushChangesTheTree) {
  StartPlatform();
  LogInEverywhere();
  ASSERT_EQ("1", DeviceStatusInTree("1001"));
  ASSERT_EQ("0", DeviceStatusInTree("1003"));
  ASSERT_EQ(1, dms.PushDeviceStatus("1001", 0));
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return DeviceStatusInTree("1001") == "2"; }));
  ASSERT_EQ(1, dms.PushDeviceStatus("1003", 1));
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return DeviceStatusInTree("1003") == "1"; }));
  EXPECT_EQ("2", DeviceStatusInTree("1001"));
}

TEST_F(DeviceAlarmServersRoadTest, DeviceServerLossAnswersWaitingCallersAndReconnects) {
  StartPlatform();
  LogInEverywhere();
  const size_t before = RequestsNamed(dms, "cuPtz").size();
  dms.AddFault({SimFault::kStall, 0, 1});
  std::future<int32_t> waiting =
      std::async(std::launch::async, [&] { return Direction("1001$1$0$1", 2, 1, false); });
  ASSERT_TRUE(dms.WaitFor([&] { return RequestsNamed(dms, "cuPtz").size() > before; }, kTimeoutMs));
  dms.CloseConnections();
  // Answered at the loss, long before its time-out.
  EXPECT_EQ(kNoDeviceServer, waiting.get());
  // While the server is away.
  EXPECT_EQ(kNoDeviceServer, Direction("1001$1$0$1", 2, 1, false));

  ASSERT_TRUE(ReconnectsTo(dms, 2));
  ExpectDeviceServerServes();
  EXPECT_EQ(2u, RequestsNamed(dms, "cuConnectToDMS").size());
}

TEST_F(DeviceAlarmServersRoadTest, RefusedLoginsLeaveTheServersUnusedUntilAccepted) {
  dms.SetLoginRefused(403);
  ads.SetLoginRefused(401);
  StartPlatform();
  ASSERT_EQ(QOVRA_OK, Login());
  int32_t length = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_LoadDGroupInfo(handle, &length, kTimeoutMs));
  ASSERT_TRUE(dms.WaitFor([&] { return dms.LoginCount() >= 1; }, kTimeoutMs));
  ASSERT_TRUE(ads.WaitFor([&] { return ads.LoginCount() >= 1; }, kTimeoutMs));
  EXPECT_EQ(kNoDeviceServer, Direction("1001$1$0$1", 2, 1, false));
  EXPECT_EQ(kNoAlarmServer, EnableAlarm());
  EXPECT_TRUE(RequestsNamed(dms, "cuPtz").empty());
  EXPECT_TRUE(RequestsNamed(ads, "SetAlarmEnable").empty());

  dms.SetLoginRefused(0);
  ads.SetLoginRefused(0);
  ASSERT_TRUE(ReconnectsTo(dms, 2));
  ASSERT_TRUE(ads.WaitFor([&] { return ads.LoginCount() >= 2; }, kTimeoutMs));
  ExpectDeviceServerServes();
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return EnableAlarm() == QOVRA_OK; }));
}

TEST_F(DeviceAlarmServersRoadTest, AlarmCommandWithoutAnAlarmServerIsAnsweredAtOnce) {
  StartPlatform(false);
  ASSERT_EQ(QOVRA_OK, Login());
  int32_t length = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_LoadDGroupInfo(handle, &length, kTimeoutMs));
  // The device server comes up; the lists have been read by then.
  ASSERT_TRUE(dms.WaitForLoggedIn(1));
  ExpectDeviceServerServes();
  EXPECT_EQ(kNoAlarmServer, EnableAlarm());
  int32_t count = 0;
  EXPECT_EQ(kNoAlarmServer, CountAlarms("1001$1$0$0", 1, &count));
  EXPECT_EQ(0, ads.LoginCount());
}

TEST_F(DeviceAlarmServersRoadTest, LogoutStopsTheServerClientsAndANewUserGetsItsOwn) {
  StartPlatform();
  LogInEverywhere();
  // A command the device server keeps unanswered is answered by the
  // logout, not left to its time-out.
  dms.AddFault({SimFault::kStall, 0, 1});
  const size_t stalled = RequestsNamed(dms, "cuPtz").size() + 1;
  std::future<int32_t> waiting =
      std::async(std::launch::async, [&] { return Direction("1001$1$0$1", 2, 1, false); });
  ASSERT_TRUE(dms.WaitFor([&] { return RequestsNamed(dms, "cuPtz").size() == stalled; }, kTimeoutMs));
  ASSERT_EQ(QOVRA_OK, QOVRA_Logout(handle, kTimeoutMs));
  EXPECT_EQ(kNoDeviceServer, waiting.get());
  // The old sessions end with the management server's.
  EXPECT_TRUE(dms.WaitFor([&] { return dms.LoggedInConnections() == 0; }, kTimeoutMs));
  EXPECT_TRUE(ads.WaitFor([&] { return ads.LoggedInConnections() == 0; }, kTimeoutMs));
  const size_t ptzBefore = RequestsNamed(dms, "cuPtz").size();
  EXPECT_NE(QOVRA_OK, Direction("1001$1$0$1", 2, 1, false));
  EXPECT_NE(QOVRA_OK, EnableAlarm());
  EXPECT_EQ(ptzBefore, RequestsNamed(dms, "cuPtz").size());
  EXPECT_TRUE(RequestsNamed(ads, "SetAlarmEnable").empty());

  simplatform::SimCmsAccount other;
  other.user = "other";
  other.password = "secret";
  other.user_id = 31;
  cms.SetAccount(other);
  ASSERT_TRUE(dms.WaitFor([&] { return dms.OpenConnections() == 0; }, kTimeoutMs));
  LogInEverywhere("other", "secret");
  const auto logins = RequestsNamed(dms, "cuConnectToDMS");
  ASSERT_EQ(2u, logins.size());
  EXPECT_EQ("31", FormValue(logins[1].body, "clientid"));
  EXPECT_EQ("other", FormValue(logins[1].body, "clientname"));
  ASSERT_EQ(QOVRA_OK, EnableAlarm());
  // Everything after the logout went on the new connections, under the
  // new user.
  const auto ptz = RequestsNamed(dms, "cuPtz");
  ASSERT_GT(ptz.size(), ptzBefore);
  for (size_t i = ptzBefore; i < ptz.size(); ++i) {
    EXPECT_EQ(logins[1].connection, ptz[i].connection);
    EXPECT_EQ(31u, ptz[i].id);
    EXPECT_EQ("31", FormValue(ptz[i].body, "clientid"));
  }
  const auto enables = RequestsNamed(ads, "SetAlarmEnable");
  ASSERT_EQ(1u, enables.size());
  EXPECT_EQ(31u, enables[0].id);
}

TEST_F(DeviceAlarmServersRoadTest, ManagementServerLossRestartsTheServerClients) {
  StartPlatform();
  integration_test::StatusLog status;
  ASSERT_EQ(QOVRA_OK, QOVRA_SetQOVRAStatusCallback(handle, &integration_test::StatusLog::Record, &status));
  LogInEverywhere();
  cms.CloseConnections();
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return status.Count(QOVRA_STATUS_CMS_CLOSED) >= 1; }));
  // The server clients end with the session they were made for.
  EXPECT_TRUE(dms.WaitFor([&] { return dms.LoggedInConnections() == 0; }, kTimeoutMs));
  EXPECT_TRUE(ads.WaitFor([&] { return ads.LoggedInConnections() == 0; }, kTimeoutMs));
  const size_t sent = RequestsNamed(dms, "cuPtz").size();
  EXPECT_NE(QOVRA_OK, Direction("1001$1$0$1", 2, 1, false));
  EXPECT_EQ(sent, RequestsNamed(dms, "cuPtz").size());

  // The library logs in again by itself, and the lists bring new clients.
  bool again = false;
  for (int attempt = 0; attempt < 5 && !again; ++attempt) {
    clock.Advance(kReloginPeriodMs);
    again = cms.WaitFor([&] { return cms.LoggedInConnections() == 1; }, 3000);
  }
  ASSERT_TRUE(again);
  ASSERT_TRUE(dms.WaitForLoggedIn(1));
  ASSERT_TRUE(ads.WaitForLoggedIn(1));
  ExpectDeviceServerServes();
  EXPECT_EQ(2, dms.LoginCount());
  EXPECT_EQ(2, ads.LoginCount());
}

TEST_F(DeviceAlarmServersRoadTest, LoginTheServerNeverAnswersIsTriedAgainOnAFreshConnection) {
  dms.AddFault({SimFault::kStall, SimDms::kOpLogin, 1});
  StartPlatform();
  ASSERT_EQ(QOVRA_OK, Login());
  ASSERT_EQ(QOVRA_OK, QOVRA_LoadDGroupInfo(handle, &documentLength, kTimeoutMs));
  ASSERT_TRUE(dms.WaitFor([&] { return dms.LoginCount() >= 1; }, kTimeoutMs));
  EXPECT_EQ(kNoDeviceServer, Direction("1001$1$0$1", 2, 1, false));
  ASSERT_TRUE(ReconnectsTo(dms, 2));
  ExpectDeviceServerServes();
}

TEST_F(DeviceAlarmServersRoadTest, TwoAlarmServersShareTheSchemeAndTheFirstLoggedInAnswersQueries) {
  SimAds second;
  ASSERT_EQ(0, second.Start());
  StartPlatform(true, &second);
  LogInEverywhere();
  ASSERT_TRUE(second.WaitForLoggedIn(1));
  // Queries go to the first server by id.
  const int32_t asked = ads.RequestCount(SimAds::kOpQueryAlarmCount);
  int32_t count = 0;
  ASSERT_EQ(QOVRA_OK, CountAlarms("1001$1$0$0", 1, &count));
  EXPECT_EQ(asked + 1, ads.RequestCount(SimAds::kOpQueryAlarmCount));
  EXPECT_EQ(0, second.RequestCount(SimAds::kOpQueryAlarmCount));

  // The scheme goes to both; one refusal is the answer.
  SimFaultRule refused{SimFault::kAnswerStatus, 312, 1};
  refused.status = 500;
  second.AddFault(refused);
  EXPECT_EQ(1000500, EnableAlarm());
  EXPECT_EQ(1u, RequestsNamed(ads, "SetAlarmEnable").size());
  EXPECT_EQ(1u, RequestsNamed(second, "SetAlarmEnable").size());
  EXPECT_EQ(QOVRA_OK, EnableAlarm());

  // Either server's alarms reach the host.
  simplatform::SimAlarm alarm;
  alarm.device_id = "1001";
  alarm.channel = 0;
  alarm.alarm_id = "from-second";
  ASSERT_EQ(1, second.PushAlarm(alarm));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return alarms.Count() >= 1; }));
  EXPECT_EQ("from-second", alarms.At(0).alarmId);

  // The first server lost and kept away: the second answers.
  ads.SetLoginRefused(401);
  ads.CloseConnections();
  ASSERT_TRUE(ads.WaitFor([&] { return ads.LoggedInConnections() == 0; }, kTimeoutMs));
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return CountAlarms("1001$1$0$0", 1, &count) == QOVRA_OK; }));
  EXPECT_EQ(1, second.RequestCount(SimAds::kOpQueryAlarmCount));
  // Neither logged in: 21.
  second.SetLoginRefused(401);
  second.CloseConnections();
  ASSERT_TRUE(second.WaitFor([&] { return second.LoggedInConnections() == 0; }, kTimeoutMs));
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return CountAlarms("1001$1$0$0", 1, &count) == kNoAlarmServer; }));
  QOVRA_Destroy(handle);
  handle = 0;
  second.Stop();
}

}  // namespace
