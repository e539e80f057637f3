// The alarm-server client against a scripted alarm server on loopback:
// login and its state notices, the alarm commands' wire forms and channel
// checks, the answers, pushed alarms reaching the alarm notice with their
// decoded blocks, and the loss of the connection with the reconnect.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "core/alarm_msgs.h"
#include "modules/ads/ads_client_mdl.h"
#include "protocol/http_codes.h"
#include "protocol/messages/client/cfl_cu_alarm_update.h"
#include "protocol/messages/client/cfl_cu_query_alarm.h"
#include "protocol/messages/client/cfl_cu_query_alarm_count.h"
#include "protocol/messages/client/cfl_login.h"
#include "protocol/messages/client/cfl_notify_alarm_scheme_change.h"
#include "protocol/messages/client/cfl_report_alarm.h"
#include "protocol/messages/client/cfl_set_alarm_enable.h"
#include "server_link_test_env.h"

namespace {

using cmstest::Answer;
using cmstest::BodyAnswer;
using namespace Qovra;

// Drives the client from both ends: the tests send host commands and read answers and notices from
// world.callback, while peer plays the server and keeps the requests it received. SetUp loads this
// tree and starts the module; LogIn then has to precede any command meant to reach the wire. The
// answer hook scripts replies to commands and loginStatus those to logins. The tree gives one
// device the channel number 3 in four units, so only the unit type tells its channels apart.
const char kTree[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Organization>
  <Devices MaxDevID="2000">
    <Device id="D1">
      <UnitNodes type="1" index="0"><Channel id="D1$1$0$3" channelType="1"/></UnitNodes>
      <UnitNodes type="3" index="0"><Channel id="D1$3$0$3"/></UnitNodes>
      <UnitNodes type="4" index="0"><Channel id="D1$4$0$3"/></UnitNodes>
      <UnitNodes type="7" index="0" DoorController="1"><Channel id="D1$7$0$3"/></UnitNodes>
    </Device>
  </Devices>
  <Department coding="001" name="root"><Device id="D1"/></Department>
</Organization>)";

// Session 31 is set whatever the status, so a refused login differs from an accepted one in its
// status alone. The first test expects the module to report this number.
std::string LoginAnswer(CFLMessage& request, int32_t status) {
  return Answer<CFLLoginResponse>(request, [&](CFLLoginResponse& m) {
    m.Http().m_status = status;
    m.CFLMessage::m_session = 31;
  });
}

// A pushed alarm of type on channel of device, with data and picture
// bytes in the server's Base64 alphabet.
std::string ReportAlarm(const char* device, int32_t type, int32_t channel) {
  const std::string body = std::string("AlarmID=a-1&DeviceID=") + device +
                           "&DeviceName=Gate&Channel=" + std::to_string(channel) +
                           "&ChannelName=north&Coding=c9&Type=" + std::to_string(type) +
                           "&Status=1&Time=1700000000000&DeviceType=2&AlarmLevel=16"
                           "&Message=door open&count=1&data=+-8AQQ==&picDataLen=3&picData=--79";
  CFLReportAlarmRequest push;
  push.m_sequence = 900;
  push.Http().m_contentType = kHTTPContentOctetStream;
  // The length has to be the body's own byte count, since the receiver uses it to find where the
  // push ends.
  push.Http().m_contentLength = static_cast<int32_t>(body.size());
  push.Http().SetBody(body.data(), static_cast<int32_t>(body.size()));
  return linktest::PushText(push);
}

class AdsClientTest : public linktest::LinkFixture<ADSClientMdl> {
 public:
  // The base comes first because the later steps use what it sets up. The tree and the login
  // answers are in place before the module starts, so no command or login can run ahead of them.
  void SetUp() override {
    LinkFixture::SetUp();
    LoadTree(kTree);
    AnswerLogins(CFLLoginRequest::kOperation, [](CFLMessage& r, int32_t status) { return LoginAnswer(r, status); });
    // The user number 27 given here is the userId expected in the request bodies below.
    StartModule(new ADSClientMdl(&env, "ADS1", 27));
  }

  void LogIn() { LogInToPeer("ADS1"); }
  // Returns the sequence number of the request, not a number of alarms; ResultOf and AnswerOf take
  // it to find the matching answer.
  int32_t Count(const char* channel, int32_t alarmType) {
    return Send<QueryAlarmCountMsg>(kCmdQueryAlarmCount, [&](QueryAlarmCountMsg& b) {
      orb::DFieldCopy(b.m_query.m_channelId, channel);
      b.m_query.m_alarmType = alarmType;
    });
  }
  int32_t List(const char* channel = "D1$1$0$3") {
    return Send<QueryAlarmMsg>(kCmdQueryAlarm, [&](QueryAlarmMsg& b) {
      orb::DFieldCopy(b.m_query.m_channelId, channel);
      b.m_query.m_alarmType = 1;
      b.m_firstNo = 1;
      b.m_recordCount = 10;
    });
  }
  // Counts from 0 over all state notices of the test: after a login, a loss and a reconnect,
  // State(2) is the second login. Check the reference before reading it.
  orb::DRef<QOVRAMessage> State(size_t n) {
    return world.callback->WaitForNth(kCmdADSCommStatus, kMsgKindNotify, n);
  }

};

TEST_F(AdsClientTest, LoginReportsTheStateAndLossAnswersWaitingCallers) {
  EXPECT_EQ(21, ResultOf(kCmdQueryAlarmCount, Count("D1$1$0$3", 1)));
  LogIn();
  EXPECT_EQ("Expires=0&Param=0", BodyOf(CFLLoginRequest::kOperation));
  orb::DRef<QOVRAMessage> up = State(0);
  ASSERT_TRUE(up);
  EXPECT_EQ(kAdsLoggedIn, up->GetBodyAs<ADSCommStatusMsg>()->m_status);
  EXPECT_STREQ("ADS1", up->GetBodyAs<ADSCommStatusMsg>()->m_serverId);
  EXPECT_STREQ("127.0.0.1", up->GetBodyAs<ADSCommStatusMsg>()->m_serverIp);
  EXPECT_EQ(31u, module->GetSessionNumber());

  // Unanswered, then the server goes.
  const int32_t seq = Count("D1$1$0$3", 1);
  // The close must wait until the request has arrived. Closing earlier could end the session
  // before the command is sent, and no caller would be waiting for its answer when the connection
  // goes.
  ASSERT_TRUE(peer.WaitForRequests(CFLCUQueryAlarmCountRequest::kOperation, 1));
  peer.CloseConnection();
  EXPECT_EQ(kReplyNoAdsSession, ResultOf(kCmdQueryAlarmCount, seq));
  orb::DRef<QOVRAMessage> down = State(1);
  ASSERT_TRUE(down);
  EXPECT_EQ(kAdsConnectionLost, down->GetBodyAs<ADSCommStatusMsg>()->m_status);
  // Back by itself.
  orb::DRef<QOVRAMessage> again = State(2);
  ASSERT_TRUE(again);
  EXPECT_EQ(kAdsLoggedIn, again->GetBodyAs<ADSCommStatusMsg>()->m_status);
  // One login comes from LogIn and at least one from the reconnect; a lower bound leaves room for
  // further attempts.
  EXPECT_GE(peer.Count(CFLLoginRequest::kOperation), 2u);
}

TEST_F(AdsClientTest, RefusedLoginStaysDownAndIsTriedAgain) {
  // Set before ChangeServer, which starts the login, so that the first attempt is already refused.
  // The second request then shows that the client tries again by itself.
  loginStatus = 401;
  ChangeServer(1, "ADS1", {peer.Port()});
  ASSERT_TRUE(peer.WaitForRequests(CFLLoginRequest::kOperation, 2));
  EXPECT_FALSE(module->IsLoggedIn());
  // A refused login posts no state notice, so the State(0) awaited below can only come from a
  // later attempt.
  EXPECT_EQ(0u, world.callback->Count(kCmdADSCommStatus, kMsgKindNotify));
  loginStatus = 200;
  ASSERT_TRUE(cmstest::CmsTestPeer::WaitUntil([&] { return module->IsLoggedIn(); }));
  ASSERT_TRUE(State(0));
  // Removing the server ends its connection; commands are refused.
  ChangeServer(2, "ADS1", {});
  Settle();
  EXPECT_FALSE(module->IsLoggedIn());
  // An id of 0 means no reconnect is pending: a removed server is not tried again, unlike one that
  // refused the login.
  EXPECT_EQ(0, module->GetReconnectTimerId());
  EXPECT_EQ(21, ResultOf(kCmdQueryAlarmCount, Count("D1$1$0$3", 1)));
}

TEST_F(AdsClientTest, AlarmQueriesCheckTheAlarmTypeAgainstTheChannel) {
  answer = [](CFLMessage& r) {
    return Answer<CFLCUQueryAlarmCountResponse>(r, [](CFLCUQueryAlarmCountResponse& m) { m.m_count = 4; });
  };
  LogIn();
  struct Case {
    const char* channel;
    int32_t alarmType;
    int32_t result;  // 0: sent and answered
  };
  // Result 24 is an alarm type that does not fit the channel's unit: type 2 on unit type 1, 40 on
  // 3, 2 on 7. Result 10 is a channel that cannot be used: the one in unit type 4, number 9, which
  // the tree lacks, and an id of another form.
  const Case cases[] = {
      {"D1$1$0$3", 2, 24}, {"D1$1$0$3", 1, 0},  {"D1$3$0$3", 0, 0},  {"D1$3$0$3", 40, 24},
      {"D1$7$0$3", 45, 0}, {"D1$7$0$3", 2, 24}, {"D1$4$0$3", 1, 10}, {"D1$1$0$9", 1, 10},
      {"bogus", 1, 10},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " type " + std::to_string(c.alarmType));
    orb::DRef<QOVRAMessage> counted = AnswerOf(kCmdQueryAlarmCount, Count(c.channel, c.alarmType));
    ASSERT_TRUE(counted);
    EXPECT_EQ(c.result, counted->GetBody()->m_result);
    if (c.result == 0) {
      ++sent;
      EXPECT_EQ(4, counted->GetBodyAs<QueryAlarmCountMsg>()->m_count);
    }
  }
  // Three of the nine cases are accepted, so the peer must hold exactly three requests; the six
  // refused ones were answered without sending anything.
  EXPECT_EQ(sent, peer.Count(CFLCUQueryAlarmCountRequest::kOperation));
  // Index 0 is the first accepted case, the second in the table: channel D1$1$0$3 with alarm type
  // 1.
  EXPECT_EQ(
      "userId=27&devid=D1&channelno=3&startTime=0&endtime=0&alarmLevel=16&source=1&devtype=1"
      "&alarmtype=1&type=0&planname=&",
      BodyOf(CFLCUQueryAlarmCountRequest::kOperation, 0));
  // A plan name with a separator would add pairs of its own.
  EXPECT_EQ(2, ResultOf(kCmdQueryAlarmCount, Send<QueryAlarmCountMsg>(kCmdQueryAlarmCount, [](QueryAlarmCountMsg& b) {
                          orb::DFieldCopy(b.m_query.m_channelId, "D1$1$0$3");
                          b.m_query.m_alarmType = 1;
                          // Put into the body as it stands, this name would add a second userId,
                          // 1, beside the client's own 27.
                          orb::DFieldCopy(b.m_planName, "p&userId=1");
                        })));
}

TEST_F(AdsClientTest, AlarmListsAreWholeTerminatedRecords) {
  // Atomic because the peer's responder reads it while the test changes it between cases.
  std::atomic<size_t> bodySize{0};
  answer = [&](CFLMessage& r) {
    return BodyAnswer(r, std::string(bodySize.load(), 'x'));
  };
  LogIn();
  struct Case {
    size_t bytes;
    size_t items;
  };
  // A record takes 4520 bytes. One byte less yields no item, and 9045 = 2 * 4520 + 5 yields two,
  // with the 5 bytes left over dropped. An empty body is a successful empty list.
  for (const Case& c : {Case{0, 0}, Case{4519, 0}, Case{4520, 1}, Case{9045, 2}}) {
    SCOPED_TRACE(c.bytes);
    bodySize = c.bytes;
    orb::DRef<QOVRAMessage> list = AnswerOf(kCmdQueryAlarm, List());
    ASSERT_TRUE(list);
    EXPECT_EQ(0, list->GetBody()->m_result);
    const auto& items = list->GetBodyAs<QueryAlarmMsg>()->m_items;
    ASSERT_EQ(c.items, items.size());
    for (const AlarmInfoItem& item : items) {
      // The body is all 'x' and holds no terminator, so a length of one less than the field shows
      // that the client ended the text itself, giving up the last byte. A length equal to sizeof
      // would mean an unterminated field.
      EXPECT_EQ(63u, strnlen(item.m_text8, sizeof(item.m_text8)));
      EXPECT_EQ(4095u, strnlen(item.m_text96, sizeof(item.m_text96)));
      EXPECT_EQ(255u, strnlen(item.m_text4192, sizeof(item.m_text4192)));
      EXPECT_EQ(63u, strnlen(item.m_text4456, sizeof(item.m_text4456)));
    }
  }
  // The alarm type travels as type here, whereas the count request sends it as alarmtype and keeps
  // type at 0.
  EXPECT_EQ(
      "userId=27&devid=D1&channelno=3&startTime=0&endtime=0&alarmLevel=16&source=1&devtype=1"
      "&type=1&planname=&firstNo=1&count=10",
      BodyOf(CFLCUQueryAlarmRequest::kOperation, 0));
}

TEST_F(AdsClientTest, RefusedAnswersAreErrorsNeverSuccess) {
  // The body is empty on purpose: with status 200 it would pass for an empty list, so only the
  // status can make these answers errors.
  answer = [](CFLMessage& r) { return BodyAnswer(r, std::string(), 500); };
  LogIn();
  // Both queries turn status 500 into 1000556, while the commands below answer 1000000 + 500.
  EXPECT_EQ(1000556, ResultOf(kCmdQueryAlarm, List()));
  EXPECT_EQ(1000556, ResultOf(kCmdQueryAlarmCount, Count("D1$1$0$3", 1)));
  const std::string scheme = "<Scheme id=\"1\"/>";
  EXPECT_EQ(1000500, ResultOf(kCmdSetAlarmEnable, Send<SetAlarmEnableMsg>(kCmdSetAlarmEnable, [&](SetAlarmEnableMsg& b) {
                                b.m_document.Assign(scheme.data(), static_cast<uint32_t>(scheme.size()));
                              })));
  // size is the document's byte count, 16, and the document follows unescaped as the last pair.
  // Refused requests can be checked too, since the peer keeps what it received.
  EXPECT_EQ("size=16&xml=<Scheme id=\"1\"/>", BodyOf(CFLSetAlarmEnableRequest::kOperation));
  EXPECT_EQ(1000500, ResultOf(kCmdNotifySchemeInvalidate,
                              Send<NotifySchemeInvalidateMsg>(kCmdNotifySchemeInvalidate, [](NotifySchemeInvalidateMsg& b) {
                                // Too large for 32 bits: a narrowed id would show up as 705032704
                                // in the body.
                                b.m_schemeId = 5000000000LL;
                                b.m_notifyType = 3;
                              })));
  EXPECT_EQ("SchemeID=5000000000&NotifyType=3&State=2", BodyOf(CFLNotifyAlarmSchemeChangeRequest::kOperation));
  EXPECT_EQ(1000500, ResultOf(kCmdConfirmAlarm, Send<ConfirmAlarmMsg>(kCmdConfirmAlarm, [](ConfirmAlarmMsg& b) {
                                orb::DFieldCopy(b.m_confirm.m_channelId, "D1$3$0$3");
                                b.m_confirm.m_alarmType = 82;
                                b.m_confirm.m_alarmTime = 100;
                                b.m_confirm.m_confirmTime = 200;
                                orb::DFieldCopy(b.m_confirm.m_message, "seen");
                              })));
  EXPECT_EQ(
      "channelno=3&devid=D1&type=82&status=1&alarmLevel=16&alarmTime=100&userId=27&username="
      "&confirmTime=200&message=seen",
      BodyOf(CFLCUAlarmUpdateRequest::kOperation));
}

TEST_F(AdsClientTest, LargeSchemeDocumentsGoAfterTheHead) {
  answer = [](CFLMessage& r) { return BodyAnswer(r, std::string(), 200); };
  LogIn();
  // 3 + 9000 + 4 = 9007 bytes, the size the body has to state.
  const std::string scheme = "<S>" + std::string(9000, 'a') + "</S>";
  EXPECT_EQ(0, ResultOf(kCmdSetAlarmEnable, Send<SetAlarmEnableMsg>(kCmdSetAlarmEnable, [&](SetAlarmEnableMsg& b) {
                          b.m_document.Assign(scheme.data(), static_cast<uint32_t>(scheme.size()));
                        })));
  ASSERT_EQ(1u, peer.LargeBodies().size());
  EXPECT_EQ("size=9007&xml=" + scheme, peer.LargeBodies()[0]);
}

TEST_F(AdsClientTest, PushedAlarmsGoToTheirChannelWithDecodedBlocks) {
  LogIn();
  struct Case {
    int32_t type;
    const char* channel;
  };
  // Each push names channel 3, so the alarm type has to pick the unit: 82 leads to unit type 3, 50
  // to 7 and 1 to 1.
  const Case cases[] = {{82, "D1$3$0$3"}, {50, "D1$7$0$3"}, {1, "D1$1$0$3"}};
  // Sent first, so that a notice for it would take index 0 and shift the three expected ones.
  peer.Send(ReportAlarm("ghost", 1, 3));  // an unknown device: dropped
  for (const Case& c : cases) peer.Send(ReportAlarm("D1", c.type, 3));
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].type);
    orb::DRef<QOVRAMessage> notice = world.callback->WaitForNth(kCmdADSReportAlarm, kMsgKindNotify, i);
    ASSERT_TRUE(notice);
    const auto* alarm = notice->GetBodyAs<ADSReportAlarmMsg>();
    EXPECT_STREQ(cases[i].channel, alarm->m_channelId);
    EXPECT_EQ(cases[i].type, alarm->m_alarmType);
    EXPECT_EQ(1700000000000, alarm->m_alarmTime);
    EXPECT_STREQ("door open", alarm->m_message);
    EXPECT_STREQ("Gate", alarm->m_deviceName);
    ASSERT_EQ(4u, alarm->m_data.Length());
    // Length and memcmp are used because the block holds a zero byte, at which a string comparison
    // would stop.
    EXPECT_EQ(0, std::memcmp("\xfb\xff\x00\x41", alarm->m_data.Data(), 4));
    ASSERT_EQ(3u, alarm->m_picture.Length());
    EXPECT_EQ(0, std::memcmp("\xff\xfe\xfd", alarm->m_picture.Data(), 3));
  }
  // Leaves time for a stray fourth notice to arrive before the count.
  Settle();
  EXPECT_EQ(3u, world.callback->Count(kCmdADSReportAlarm, kMsgKindNotify));
  // The push is not answered on the wire.
  EXPECT_EQ(std::string::npos, peer.Received().find("HTTP/1.1 200"));
}

}  // namespace
