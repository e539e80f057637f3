// The picture server's checkpoint alarm as the host's record.
#include "modules/pcs/pcs_alarm_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PcsAlarmRecords, AlarmTypesMapByTheTable) {
  // Zero stands for a type without a kind. The zero rows probe the gaps and edges of the mapped
  // runs: 23 lies between 22 and 24, 28 follows 27, 49 precedes 50 and 61 follows 60. The largest
  // uint32_t must yield 0 as well.
  const std::pair<uint32_t, int32_t> rows[] = {
      {21, 562}, {22, 563}, {24, 556}, {25, 565},        {26, 557}, {27, 558}, {50, 559},
      {51, 560}, {52, 561}, {53, 564}, {54, 566},        {55, 567}, {56, 327}, {57, 582},
      {58, 570}, {59, 583}, {60, 580}, {0, 0},           {20, 0},   {23, 0},   {28, 0},
      {40, 0},   {49, 0},   {61, 0},   {4294967295u, 0},
  };
  // The type is streamed out because the two compared kinds alone would not tell which row failed.
  for (const auto& [type, kind] : rows) EXPECT_EQ(kind, Qovra::PcsAlarmKindOf(type)) << type;
}

TEST(PcsAlarmRecords, RecordTakesTheAlarmsFieldsCutToTheirWidths) {
  CFLCUDpAlarmRequest alarm;
  alarm.m_type = 56;
  alarm.m_alarmTime = 1700000000;
  orb::DStrCopy(alarm.m_ptsIp, "10.1.1.1", sizeof(alarm.m_ptsIp));
  orb::DStrCopy(alarm.m_ptsIpy, "10.1.1.2", sizeof(alarm.m_ptsIpy));
  alarm.m_picPort = 8000;
  alarm.m_picPorty = 8001;
  orb::DStrCopy(alarm.m_message, std::string(40, 'm').c_str(), sizeof(alarm.m_message));
  alarm.m_wayNo = 3;
  orb::DStrCopy(alarm.m_img5Path, "/pic/5.jpg", sizeof(alarm.m_img5Path));
  alarm.m_isNeedStore = 0;
  alarm.m_alarmLevel = 2;

  Qovra::PicDpAlarmInfo record;
  // Both texts are longer than the record keeps: 62 of 70 id characters and 31 of 40 message
  // characters remain.
  Qovra::FillDpAlarm(alarm, std::string(70, 'c'), &record);
  EXPECT_EQ(std::string(62, 'c'), record.m_channelId);
  EXPECT_EQ(1700000000, record.m_alarmTime);
  EXPECT_STREQ("10.1.1.2", record.m_ptsIpY);
  EXPECT_EQ(8001, record.m_picPortY);
  EXPECT_EQ(327, record.m_alarmKind);
  EXPECT_EQ(std::string(31, 'm'), record.m_message);
  EXPECT_EQ(3, record.m_wayNo);
  // Only the path numbered 5 was filled, so slot 0 must stay empty.
  EXPECT_STREQ("", record.m_imgPath[0]);
  EXPECT_STREQ("/pic/5.jpg", record.m_imgPath[5]);
  EXPECT_EQ(0, record.m_isNeedStore);
  EXPECT_EQ(2, record.m_alarmLevel);
}

}  // namespace
