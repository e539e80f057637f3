// Path plans, traffic violations and bus information.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// Builds five numbered-by-position point groups, each starting with "&", so the result can be
// appended straight after an earlier pair. The prefix is put in front of `first` only once, so
// `first` must start at "Logi=" and spell the prefix itself in its later keys. With prefix "pass"
// and first "Logi=1&passLati=0...", group 0 becomes "&passLogi=1&passLati=0..." and groups 1 to 4
// are all zeros.
std::string Points(const std::string& prefix, const std::string& first) {
  std::string out;
  for (int i = 0; i < 5; ++i) {
    out += "&" + prefix + (i == 0 ? first : "Logi=0&" + prefix + "Lati=0&" + prefix + "Longitude=0.000000&" +
                                                prefix + "Latitude=0.000000");
  }
  return out;
}

// The wire form of the plan filled in below. Coordinates carry six decimals, and all ten point
// groups appear although only one pass point is set.
const std::string kPlanBody =
    "id=p1&phoneNum=13800&msgTime=100&msgType=nav&smsContext=go&stLogi=4294967295&stLati=1"
    "&stLongitude=120.000000&stLatitude=30.000000&flag=2&navigationType=car&address=A1&navigationMode=fast" +
    Points("pass", "Logi=1&passLati=0&passLongitude=120.500000&passLatitude=30.250000") +
    Points("nopass", "Logi=0&nopassLati=0&nopassLongitude=0.000000&nopassLatitude=0.000000");

TEST(ClientVehicleMessages, GoldenRequestsAndAnswers) {
  // Each case gives a label, the message code, true for a request or false for an answer, a step
  // that fills the fields, and the exact text expected.
  const GoldenCase cases[] = {
      {"path plan: every point written, one set", 1007, true,
       Fill<CFLCUModifyPathPlanRequest>([](CFLCUModifyPathPlanRequest& m) {
         Set(m.m_id, "p1");
         Set(m.m_phoneNum, "13800");
         m.m_msgTime = 100;
         Set(m.m_msgType, "nav");
         Set(m.m_smsContext, "go");
         // A signed -1 goes out as its unsigned 32-bit value, hence stLogi=4294967295 in
         // kPlanBody.
         m.m_stLogi = -1;
         m.m_stLati = 1;
         m.m_stLongitude = 120;
         m.m_stLatitude = 30;
         m.m_flag = 2;
         Set(m.m_navigationType, "car");
         Set(m.m_address, "A1");
         Set(m.m_navigationMode, "fast");
         m.m_pass[0].m_logi = 1;
         m.m_pass[0].m_longitude = 120.5;
         m.m_pass[0].m_latitude = 30.25;
       }),
       FormRequest("cuModifyPathPlan", kPlanBody)},
      {"path plan answer", 1007, false, Nothing(), XmlAnswer("cuModifyPathPlan", ResultOnlyBody())},
      {"violation: limitSpeed last", 1019, true,
       Fill<CFLPeccancyAlarmRequest>([](CFLPeccancyAlarmRequest& m) {
         // The order of these assignments has no bearing on the wire order: limitSpeed is set
         // fourth here but must be written after diffAlarmTime.
         m.m_areaId = 3;
         m.m_areaType = 1;
         m.m_currentSpeed = 80;
         m.m_limitSpeed = 60;
         Set(m.m_driverId, "drv");
         Set(m.m_id, "car-1");
         m.m_type = 7;
         m.m_alarmTime = 1000;
         Set(m.m_message, "too fast");
         m.m_diffSpeed = 20;
         m.m_diffAlarmTime = 5;
       }),
       FormRequest("peccancyAlarm", "type=7&alarmTime=1000&id=car-1&areaId=3&areaType=1&driverId=drv&currentSpeed=80"
                                    "&message=too fast&diffSpeed=20&diffAlarmTime=5&limitSpeed=60")},
      {"violation answer", 1019, false, Nothing(), XmlAnswer("peccancyAlarm", ResultOnlyBody())},
      {"bus", 1020, true,
       Fill<CFLCUGetBusInfoRequest>([](CFLCUGetBusInfoRequest& m) {
         m.m_type = 2;
         Set(m.m_devid, "B7");
       }),
       FormRequest("cuGetBusInfo", "type=2&devid=B7")},
      {"bus answer: raw", 1020, false, Nothing(), FramingAnswer("cuGetBusInfo")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Point keys carry no index, so the decoder has to place them by arrival. Six pass groups are sent
// for five slots, and the sixth must not overwrite the fifth.
TEST(ClientVehicleMessages, PathPlanPointsFillInOrderAndStopAtFive) {
  std::string body = "stLogi=4294967295";
  for (int i = 1; i <= 6; ++i) {
    const std::string n = std::to_string(i);
    // Group 1 gives 1, 1, 1.5 and 1.25, so every value tells which group it came from.
    body += "&passLogi=" + n + "&passLati=" + n + "&passLongitude=" + n + ".5&passLatitude=" + n + ".25";
  }
  // A no-pass group closes by its own latitude key only.
  body += "&nopassLongitude=9&passLogi=7&nopassLatitude=8&nopassLogi=2";
  CFLCUModifyPathPlanRequest plan;
  ASSERT_GT(Decode(plan, FormRequest("cuModifyPathPlan", body)), 0);
  EXPECT_EQ(plan.m_stLogi, -1);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Slot 4 must still hold 5: neither group 6 nor the later passLogi=7 may land in it.
    EXPECT_EQ(plan.m_pass[i].m_logi, i + 1);
    EXPECT_EQ(plan.m_pass[i].m_lati, i + 1);
    EXPECT_DOUBLE_EQ(plan.m_pass[i].m_longitude, i + 1.5);
    EXPECT_DOUBLE_EQ(plan.m_pass[i].m_latitude, i + 1.25);
  }
  EXPECT_DOUBLE_EQ(plan.m_nopass[0].m_longitude, 9);
  EXPECT_DOUBLE_EQ(plan.m_nopass[0].m_latitude, 8);
  // nopassLatitude=8 has already closed slot 0 when nopassLogi=2 arrives, so the 2 belongs to slot
  // 1 and slot 0 keeps its logi of 0.
  EXPECT_EQ(plan.m_nopass[1].m_logi, 2);
  EXPECT_EQ(plan.m_nopass[0].m_logi, 0);
}

// In fixed notation 1e300 has 301 digits before the decimal point, so the five points need over
// 1500 characters. The whole encode must fail rather than send a cut plan.
TEST(ClientVehicleMessages, PathPlanOfHugeCoordinatesIsRefused) {
  CFLCUModifyPathPlanRequest plan;
  Stamp(plan);
  // Each of these would print 300 digits or more.
  for (CFLPathPoint& point : plan.m_pass) point.m_longitude = 1e300;
  EXPECT_EQ(plan.Encode(), kCFLFailed);
}

TEST(ClientVehicleMessages, ViolationMessageOfItsFullWidth) {
  CFLPeccancyAlarmRequest sent;
  Stamp(sent);
  // 4095 characters must survive the round trip uncut.
  const std::string message(4095, 'm');
  Set(sent.m_message, message);
  // limitSpeed is written after the message text, so reading 60 back shows that the long text did
  // not push out or damage what follows it.
  sent.m_limitSpeed = 60;
  ASSERT_EQ(sent.Encode(), 0);
  CFLPeccancyAlarmRequest read;
  ASSERT_GT(Decode(read, Output(sent)), 0);
  EXPECT_EQ(std::string(read.m_message), message);
  EXPECT_EQ(read.m_limitSpeed, 60u);
}

}  // namespace
