// The device- and alarm-server clients against the simulated platform's
// device and alarm servers: commands and pushes end to end, and the
// servers' faults (garbage, a wrong sequence, a late answer, a close before
// the answer, a refused login).
#include <gtest/gtest.h>

#include <string>

#include "core/alarm_msgs.h"
#include "core/gbt_msgs.h"
#include "core/ptz_msgs.h"
#include "modules/ads/ads_client_mdl.h"
#include "modules/dms/dms_client_mdl.h"
#include "server_link_test_env.h"
#include "simplatform/sim_ads.h"
#include "simplatform/sim_dms.h"

namespace {

using namespace Qovra;
using simplatform::SimFault;
using simplatform::SimFaultRule;

// One device with a camera, an alarm input and a door, each with its own channel number. A push
// that names D1 and a number can therefore be matched to one full id.
const char kTree[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Organization>
  <Devices MaxDevID="2000">
    <Device id="D1">
      <UnitNodes type="1" index="0"><Channel id="D1$1$0$3" channelType="1"/></UnitNodes>
      <UnitNodes type="3" index="0"><Channel id="D1$3$0$5"/></UnitNodes>
      <UnitNodes type="7" index="0" DoorController="1"><Channel id="D1$7$0$2"/></UnitNodes>
    </Device>
  </Devices>
  <Department coding="001" name="root"><Device id="D1"/></Department>
</Organization>)";

// Runs the device-server client against a simulated server that is already listening. The login is
// left to each test, because one of them has to refuse it first.
class DmsSimTest : public linktest::LinkFixture<DMSClientMdl> {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    LoadTree(kTree);
    // A recognisable session number that the client has to repeat in its later requests. It is set
    // before any login can be answered.
    dms.SetSession(55);
    ASSERT_EQ(0, dms.Start());
    StartModule(new DMSClientMdl(&env, "DMS1", 27, "admin"));
  }
  void LogIn() {
    ChangeServer(1, "DMS1", {dms.Port()});
    // Both ends are waited for: the server knows of the login before the client has read the
    // answer, and a command sent in between could be turned away.
    ASSERT_TRUE(dms.WaitForLoggedIn(1));
    ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  }
  // Returns the sequence without waiting, so that tests can have several direction commands open
  // at once and ask for each result by its own number.
  int32_t Direction() {
    return Send<PtzDirectionMsg>(kCmdPtzDirection, [](PtzDirectionMsg& b) {
      orb::DFieldCopy(b.m_serverId, "DMS1");
      orb::DFieldCopy(b.m_cameraId, "D1$1$0$3");
      b.m_direction = 2;
      b.m_step = 5;
    });
  }

  simplatform::SimDms dms;
};

TEST_F(DmsSimTest, CommandsAndPushesEndToEnd) {
  LogIn();
  EXPECT_EQ(0, ResultOf(kCmdPtzDirection, Direction()));
  // The command's result is already in, so its request is the last one recorded. The check for an
  // empty list comes first because back() needs an element.
  const auto requests = dms.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(65u, requests.back().operation);
  EXPECT_EQ(55u, requests.back().session);
  EXPECT_EQ(27u, requests.back().id);

  dms.SetLockHolder("operator2", 6);
  orb::DRef<QOVRAMessage> lock = AnswerOf(kCmdPtzLockCamera, Send<PtzLockCameraMsg>(kCmdPtzLockCamera, [](PtzLockCameraMsg& b) {
                                            orb::DFieldCopy(b.m_serverId, "DMS1");
                                            orb::DFieldCopy(b.m_cameraId, "D1$1$0$3");
                                          }));
  ASSERT_TRUE(lock);
  // The lock is refused with an error result, yet the body still names the holder. A caller must
  // be able to read it in spite of the error.
  EXPECT_EQ(1001404, lock->GetBody()->m_result);
  EXPECT_STREQ("operator2", lock->GetBodyAs<PtzLockCameraMsg>()->m_clientName);

  EXPECT_EQ(0, ResultOf(kCmdAlarmInEnable, Send<AlarmInEnableMsg>(kCmdAlarmInEnable, [](AlarmInEnableMsg& b) {
                          orb::DFieldCopy(b.m_serverId, "DMS1");
                          orb::DFieldCopy(b.m_cameraId, "D1$3$0$5");
                          b.m_enable = 1;
                        })));
  // A second message besides the command's own result: the server pushes a report after the
  // enabling, and the client gives it the full channel id again.
  orb::DRef<QOVRAMessage> report = world.callback->WaitFor(kCmdAlarmInReport, kMsgKindNotify);
  ASSERT_TRUE(report);
  EXPECT_STREQ("D1$3$0$5", report->GetBodyAs<AlarmInReportMsg>()->m_channelId);
  EXPECT_EQ(1, report->GetBodyAs<AlarmInReportMsg>()->m_enabled);

  dms.SetDeviceStatus(
      {{"AlarmNum", "0"}, {"Record", "ON"}, {"DeviceTime", "t"}, {"Online", "ONLINE"}, {"Status", "OK"}});
  // The command goes out with the extended body, but its answer is read as GetDeviceStatusInfoMsg.
  // The device id in it is the one that was asked for.
  orb::DRef<QOVRAMessage> status = AnswerOf(
      kCmdGetDeviceStatusInfo, Send<GetDeviceStatusInfoExMsg>(kCmdGetDeviceStatusInfo, [](GetDeviceStatusInfoExMsg& b) {
        orb::DFieldCopy(b.m_serverId, "DMS1");
        orb::DFieldCopy(b.m_deviceId, "D1");
      }));
  ASSERT_TRUE(status);
  EXPECT_STREQ("ONLINE", status->GetBodyAs<GetDeviceStatusInfoMsg>()->m_online);
  EXPECT_STREQ("D1", status->GetBodyAs<GetDeviceStatusInfoMsg>()->m_devId);

  ASSERT_EQ(1, dms.PushDeviceStatus("D1", 1));
  orb::DRef<QOVRAMessage> device = world.callback->WaitFor(kCmdDevStatusNotify, kMsgKindNotify);
  ASSERT_TRUE(device);
  EXPECT_EQ(kDeviceOnline, device->GetBodyAs<DevStatusNotifyMsg>()->m_status);
  ASSERT_EQ(1, dms.PushPtzNotify("D1", 3, "operator2", 6, 1));
  ASSERT_TRUE(world.callback->WaitFor(kCmdPtzNotify, kMsgKindNotify));
  // The client's answer to the push reaches the server.
  EXPECT_TRUE(dms.WaitFor(
      [&] {
        // Answers from the client are recorded among the requests, so the search goes by the
        // answer mark together with operation 107. It is repeated for up to 10 seconds because the
        // answer may arrive after the notice was posted.
        for (const auto& r : dms.Requests()) {
          if (r.answer && r.operation == 107) return true;
        }
        return false;
      },
      10000));
  // The pushed option is a list of names and values, and "2" is expected as text in the notice,
  // not as a number.
  ASSERT_EQ(1, dms.PushOption("DeviceAlarm", {{"DevId", "D1"}, {"AlarmMethod", "2"}}));
  orb::DRef<QOVRAMessage> alarm = world.callback->WaitFor(kCmdGbtDeviceAlarmNotify, kMsgKindNotify);
  ASSERT_TRUE(alarm);
  EXPECT_STREQ("2", alarm->GetBodyAs<GbtDeviceAlarmNotifyMsg>()->m_alarmMethod);
}

TEST_F(DmsSimTest, GarbageIsSkippedAndACloseEndsTheSessionWhichComesBack) {
  LogIn();
  // No message in the garbage: skipped, its command waits on.
  dms.AddFault({SimFault::kAnswerGarbage, 65, 1});
  // Its answer is the garbage, so this sequence stays open on purpose until the connection closes
  // further down.
  const int32_t skipped = Direction();
  EXPECT_EQ(0, ResultOf(kCmdPtzDirection, Direction()));
  // Checked after a later command was answered, when the client has already read past the garbage.
  // Earlier, a count of 0 could just mean that nothing had arrived yet.
  EXPECT_EQ(0u, world.callback->CountSeq(kCmdPtzDirection, kMsgKindResponse, skipped));
  // Closed before its answer: both waiting commands are released.
  dms.AddFault({SimFault::kCloseBeforeAnswer, 65, 1});
  const int32_t closed = Direction();
  // The command that hit the fault and the older one both end with 20. A command left waiting
  // after a loss would never get a result, as the new session knows nothing of it.
  EXPECT_EQ(20, ResultOf(kCmdPtzDirection, closed));
  EXPECT_EQ(20, ResultOf(kCmdPtzDirection, skipped));
  ASSERT_TRUE(world.callback->WaitFor(kCmdDisConnectToDms, kMsgKindNotify));
  // The second login is awaited before IsLoggedIn is read, since the flag alone does not tell the
  // new session from the old one.
  ASSERT_TRUE(dms.WaitFor([&] { return dms.LoginCount() >= 2; }, 10000));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  EXPECT_EQ(0, ResultOf(kCmdPtzDirection, Direction()));
}

TEST_F(DmsSimTest, WrongSequencesAreDroppedAndLateAnswersAwaited) {
  LogIn();
  SimFaultRule late{SimFault::kAnswerLate, 65, 1};
  // Late by 50 milliseconds, which the client has to bear: the command still ends with 0.
  late.delay_ms = 50;
  dms.AddFault(late);
  EXPECT_EQ(0, ResultOf(kCmdPtzDirection, Direction()));
  dms.AddFault({SimFault::kAnswerWrongSequence, 65, 1});
  // An answer comes, but under a sequence nobody waits for. It must be dropped without completing
  // this command.
  const int32_t lost = Direction();
  // A later command is answered; the first still waits for its own.
  EXPECT_EQ(0, ResultOf(kCmdPtzDirection, Direction()));
  EXPECT_EQ(0u, world.callback->CountSeq(kCmdPtzDirection, kMsgKindResponse, lost));
  // Closing is what finally releases the lost command, with 20 like other commands open at a loss.
  dms.CloseConnections();
  EXPECT_EQ(20, ResultOf(kCmdPtzDirection, lost));
}

TEST_F(DmsSimTest, RefusedLoginsAreRetried) {
  // Set before the client hears of the server, so that its very first login is refused as well.
  dms.SetLoginRefused(403);
  ChangeServer(1, "DMS1", {dms.Port()});
  // Three attempts after a single server notice show that the client retries on its own.
  ASSERT_TRUE(dms.WaitFor([&] { return dms.LoginCount() >= 3; }, 10000));
  EXPECT_FALSE(module->IsLoggedIn());
  // 0 ends the refusal. The next retry gets in without another notice.
  dms.SetLoginRefused(0);
  ASSERT_TRUE(dms.WaitForLoggedIn(1));
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
}

// Logs in during SetUp, so each test here starts with a session and with the notice of that login
// already posted or on its way.
class AdsSimTest : public linktest::LinkFixture<ADSClientMdl> {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    LoadTree(kTree);
    ASSERT_EQ(0, ads.Start());
    StartModule(new ADSClientMdl(&env, "ADS1", 27));
    // Follows ads.Start, because the port has to belong to a listening server when the client
    // connects.
    ChangeServer(1, "ADS1", {ads.Port()});
    ASSERT_TRUE(ads.WaitForLoggedIn(1));
    ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  }

  simplatform::SimAds ads;
};

TEST_F(AdsSimTest, AlarmsEndToEnd) {
  // The login is announced by a notice of its own. It has index 0, which is why the loss is looked
  // for at index 1 in the next test.
  ASSERT_TRUE(world.callback->WaitFor(kCmdADSCommStatus, kMsgKindNotify));
  ads.SetAlarmCount(7);
  orb::DRef<QOVRAMessage> count = AnswerOf(kCmdQueryAlarmCount, Send<QueryAlarmCountMsg>(kCmdQueryAlarmCount, [](QueryAlarmCountMsg& b) {
                                             orb::DFieldCopy(b.m_query.m_channelId, "D1$7$0$2");
                                             b.m_query.m_alarmType = 45;
                                           }));
  ASSERT_TRUE(count);
  EXPECT_EQ(0, count->GetBody()->m_result);
  EXPECT_EQ(7, count->GetBodyAs<QueryAlarmCountMsg>()->m_count);

  ads.SetAlarmRecords(2);
  orb::DRef<QOVRAMessage> list = AnswerOf(kCmdQueryAlarm, Send<QueryAlarmMsg>(kCmdQueryAlarm, [](QueryAlarmMsg& b) {
                                            orb::DFieldCopy(b.m_query.m_channelId, "D1$1$0$3");
                                            b.m_query.m_alarmType = 1;
                                          }));
  ASSERT_TRUE(list);
  ASSERT_EQ(2u, list->GetBodyAs<QueryAlarmMsg>()->m_items.size());
  // Looks at the second record, so that the spacing between records counts too, and at a position
  // deep in its text field, which has to be zero.
  EXPECT_EQ('\0', list->GetBodyAs<QueryAlarmMsg>()->m_items[1].m_text96[4095]);

  // The push names just device D1 and channel 5, and the client has to find the full id D1$3$0$5.
  // The time does not fit into 32 bits and must arrive unshortened.
  simplatform::SimAlarm alarm;
  alarm.device_id = "D1";
  alarm.channel = 5;
  alarm.type = 82;
  alarm.time = 1700000000123;
  alarm.message = "intrusion";
  // The length is given because the third byte is zero. Built from the literal alone, the text
  // would end after two bytes.
  alarm.data = std::string("\xfb\xff\x00\x10", 4);
  alarm.picture = std::string(3000, '\xff');
  ASSERT_EQ(1, ads.PushAlarm(alarm));
  orb::DRef<QOVRAMessage> pushed = world.callback->WaitFor(kCmdADSReportAlarm, kMsgKindNotify);
  ASSERT_TRUE(pushed);
  const auto* body = pushed->GetBodyAs<ADSReportAlarmMsg>();
  EXPECT_STREQ("D1$3$0$5", body->m_channelId);
  EXPECT_STREQ("intrusion", body->m_message);
  EXPECT_EQ(1700000000123, body->m_alarmTime);
  // Compared by pointer and length for the same reason: a comparison as C strings would stop at
  // the zero byte.
  EXPECT_EQ(alarm.data, std::string(body->m_data.Data(), body->m_data.Length()));
  EXPECT_EQ(alarm.picture, std::string(body->m_picture.Data(), body->m_picture.Length()));
}

TEST_F(AdsSimTest, StatusFaultsAreErrorsAndAStallEndsWithTheConnection) {
  ads.AddFault({SimFault::kAnswerStatus, 312, 1});
  EXPECT_EQ(1000500, ResultOf(kCmdSetAlarmEnable, Send<SetAlarmEnableMsg>(kCmdSetAlarmEnable, [](SetAlarmEnableMsg& b) {
                                b.m_document.Assign("<S/>", 4);
                              })));
  // The server takes the request but does not answer, so the command is still open when the
  // connection is closed.
  ads.AddFault({SimFault::kStall, 108, 1});
  const int32_t stalled = Send<ConfirmAlarmMsg>(kCmdConfirmAlarm, [](ConfirmAlarmMsg& b) {
    orb::DFieldCopy(b.m_confirm.m_channelId, "D1$1$0$3");
    b.m_confirm.m_alarmType = 1;
  });
  // Makes sure the request has arrived before the close. A command still unsent could fail for
  // another reason than the loss.
  ASSERT_TRUE(ads.WaitFor([&] { return ads.RequestCount(108) >= 1; }, 10000));
  ads.CloseConnections();
  EXPECT_EQ(kReplyNoAdsSession, ResultOf(kCmdConfirmAlarm, stalled));
  // Index 1 skips the notice of the login and picks the one for the lost connection.
  orb::DRef<QOVRAMessage> down = world.callback->WaitForNth(kCmdADSCommStatus, kMsgKindNotify, 1);
  ASSERT_TRUE(down);
  EXPECT_EQ(kAdsConnectionLost, down->GetBodyAs<ADSCommStatusMsg>()->m_status);
}

}  // namespace
