// Alarm notices and the alarm dictionary.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// Pins the pair order of each notice byte for byte. Requests without fields of their own still
// send a pair, as "useless=" does for the alarm types. The two dictionary answers encode to
// framing alone; their lists are built by EncodeBody and tested further down.
TEST(ClientAlarmNoticeMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"device alarm: type first, id and message last", 62, true,
       Fill<CFLCUAlarmRequest>([](CFLCUAlarmRequest& m) {
         // Channel and id are set first but travel third and next to last. The device is named by
         // a text id here.
         m.m_channelno = 2;
         Set(m.m_id, "dev-1");
         m.m_type = 5;
         m.m_status = 1;
         m.m_alarmLevel = 3;
         m.m_alarmTime = 1000;
         m.m_devtype = 7;
         Set(m.m_message, "motion");
       }),
       FormRequest("cuAlarm", "type=5&status=1&channelno=2&alarmLevel=3&alarmTime=1000&devtype=7&id=dev-1&message=motion")},
      {"device alarm answer", 62, false, Nothing(), XmlAnswer("cuAlarm", ResultOnlyBody())},
      {"system alarm: a numeric id", 145, true,
       Fill<CFLCUSystemAlarmRequest>([](CFLCUSystemAlarmRequest& m) {
         // The id is a number in this notice and leads the pairs, while the device alarm has a
         // text id near the end. Status is set late but written third, before subType.
         m.m_id = 9;
         m.m_type = 1;
         m.m_subType = 2;
         m.m_alarmLevel = 3;
         m.m_alarmTime = 1000;
         m.m_status = 4;
         Set(m.m_message, "disk");
       }),
       FormRequest("cuSystemAlarm", "id=9&type=1&status=4&subType=2&alarmLevel=3&alarmTime=1000&message=disk")},
      {"system alarm answer", 145, false, Nothing(), XmlAnswer("cuSystemAlarm", ResultOnlyBody())},
      {"on-screen text", 1005, true,
       Fill<CFLCUOSDAlarmRequest>([](CFLCUOSDAlarmRequest& m) {
         // The channel comes first here, where the device alarm starts with its type.
         m.m_channelno = 3;
         Set(m.m_id, "dev-1");
         Set(m.m_message, "abc");
       }),
       FormRequest("cuOsdAlarm", "channelno=3&id=dev-1&message=abc")},
      {"on-screen text answer", 1005, false, Nothing(), XmlAnswer("cuOsdAlarm", ResultOnlyBody())},
      {"alarm types", 168, true, Nothing(), FormRequest("alarmTypeQuery", "useless=")},
      {"alarm types answer: framing, the list in the body", 168, false, Nothing(), FramingAnswer("alarmTypeQuery")},
      {"date-time templates", 169, true,
       Fill<CFLCUDatetimeTemplateQueryRequest>([](CFLCUDatetimeTemplateQueryRequest& m) { m.m_id = 7; }),
       FormRequest("datetimeTempQuery", "id=7")},
      {"date-time templates answer", 169, false, Nothing(), FramingAnswer("datetimeTempQuery")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Covers how numbers are read. Those too large for 8 bits keep the low part: 257 becomes 1 and 259
// becomes 3. Blanks around a number are skipped, so "id= 7 " gives 7. A body with an unknown pair
// alone is accepted and leaves the id at its constructed 0. The last case drops the final byte, so
// "id=" arrives where 4 bytes were announced, and the message fails instead of being read with an
// empty id.
TEST(ClientAlarmNoticeMessages, ReadsRequests) {
  const DecodeCase cases[] = {
      {"device alarm status 257 keeps 1", 62, true, FormRequest("cuAlarm", "status=257&message=m"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUAlarmRequest>(m).m_status, 1); }},
      {"on-screen channel keeps 8 bits", 1005, true, FormRequest("cuOsdAlarm", "channelno=259"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUOSDAlarmRequest>(m).m_channelno, 3); }},
      {"template id=7", 169, true, FormRequest("datetimeTempQuery", "id= 7 "), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUDatetimeTemplateQueryRequest>(m).m_id, 7u); }},
      {"template body without id keeps the id", 169, true, FormRequest("datetimeTempQuery", "x=5"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUDatetimeTemplateQueryRequest>(m).m_id, 0u); }},
      {"template body short of its length", 169, true,
       FormRequest("datetimeTempQuery", "id=7").substr(0, FormRequest("datetimeTempQuery", "id=7").size() - 1),
       kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// Takes the list through EncodeBody and back, then tries the reader on texts that are too long and
// on a broken record.
TEST(ClientAlarmNoticeMessages, AlarmTypeList) {
  CFLCUAlarmTypeQueryResponse sent;
  CFLAlarmType one;
  one.m_ATId = 1;
  Set(one.m_ATName, "motion");
  Set(one.m_DeviceType, "1,2");
  // A negative category must survive both ways, so the field is read and written as a signed
  // number.
  one.m_ATCategory = -1;
  Set(one.m_BaseTypes, "b");
  Set(one.m_RemarkInfo, "r");
  one.m_ATSys = 1;
  // The second record has just its id set. Its other elements are still written, empty or 0,
  // because the reader refuses a record that lacks them.
  CFLAlarmType two;
  two.m_ATId = 2;
  sent.m_typeList = {one, two};
  ASSERT_EQ(sent.EncodeBody(), 0);
  const std::string body = LargeBody(
      "<Params>\n"
      "  <ATList>\n"
      "    <AlarmType>\n"
      "      <ATId>1</ATId>\n"
      "      <ATName>motion</ATName>\n"
      "      <DeviceType>1,2</DeviceType>\n"
      "      <ATCategory>-1</ATCategory>\n"
      "      <BaseTypes>b</BaseTypes>\n"
      "      <RemarkInfo>r</RemarkInfo>\n"
      "      <ATSys>1</ATSys>\n"
      "    </AlarmType>\n"
      "    <AlarmType>\n"
      "      <ATId>2</ATId>\n"
      "      <ATName></ATName>\n"
      "      <DeviceType></DeviceType>\n"
      "      <ATCategory>0</ATCategory>\n"
      "      <BaseTypes></BaseTypes>\n"
      "      <RemarkInfo></RemarkInfo>\n"
      "      <ATSys>0</ATSys>\n"
      "    </AlarmType>\n"
      "  </ATList>\n"
      "</Params>\n");
  // The comparison covers indentation and the order of the elements, so the body is fixed exactly
  // and not merely as equivalent XML.
  EXPECT_EQ(LargeBodyOf(sent), body);
  // Reading into a fresh object makes sure that the values come from the body and not from the
  // message that wrote it.
  CFLCUAlarmTypeQueryResponse read;
  ASSERT_EQ(ReadLargeBody(read, body), 0);
  ASSERT_EQ(read.m_typeList.size(), 2u);
  EXPECT_STREQ(read.m_typeList[0].m_ATName, "motion");
  EXPECT_EQ(read.m_typeList[0].m_ATCategory, -1);
  EXPECT_EQ(read.m_typeList[1].m_ATId, 2);

  // Texts are cut to their fields.
  const std::string longText(600, 't');
  CFLCUAlarmTypeQueryResponse cut;
  ASSERT_EQ(ReadLargeBody(cut, LargeBody("<Params><ATList><AlarmType><ATId>1</ATId><ATName>" + longText +
                                         "</ATName><DeviceType>" + longText + "</DeviceType><ATCategory>0</ATCategory>"
                                         "<BaseTypes>" + longText + "</BaseTypes><RemarkInfo>" + longText +
                                         "</RemarkInfo><ATSys>0</ATSys></AlarmType></ATList></Params>")),
            0);
  ASSERT_EQ(cut.m_typeList.size(), 1u);
  EXPECT_EQ(std::string(cut.m_typeList[0].m_ATName).size(), 63u);
  EXPECT_EQ(std::string(cut.m_typeList[0].m_DeviceType).size(), 127u);
  EXPECT_EQ(std::string(cut.m_typeList[0].m_BaseTypes).size(), 127u);
  EXPECT_EQ(std::string(cut.m_typeList[0].m_RemarkInfo).size(), 255u);

  // A record without ATSys fails; the one before stays.
  CFLCUAlarmTypeQueryResponse broken;
  // The first record is lifted out of the good body: the cut runs from "<AlarmType>" to the end of
  // "</AlarmType>", whose 12 characters are added to the found position. The second record has an
  // ATId and nothing more.
  EXPECT_LT(ReadLargeBody(broken, LargeBody("<Params><ATList>" + body.substr(body.find("<AlarmType>"),
                                                                           body.find("</AlarmType>") + 12 -
                                                                               body.find("<AlarmType>")) +
                                            "<AlarmType><ATId>3</ATId></AlarmType></ATList></Params>")),
            0);
  // The broken record is not added to the list, but the good one remains. A negative result
  // therefore does not mean an empty list.
  EXPECT_EQ(broken.m_typeList.size(), 1u);
}

// Takes one template there and back with its longest text filled to the limit.
TEST(ClientAlarmNoticeMessages, TemplateList) {
  CFLCUDatetimeTemplateQueryResponse sent;
  CFLDatetimeTemplate one;
  one.m_DTIId = 4;
  Set(one.m_DTIName, "weekdays");
  Set(one.m_DTIRemark, "office");
  // The field keeps 511 of the 600 characters, so the expected body below repeats 'f' 511 times.
  Set(one.m_DTIFlag, std::string(600, 'f'));
  sent.m_templateList = {one};
  ASSERT_EQ(sent.EncodeBody(), 0);
  const std::string body = LargeBody(
      "<Params>\n"
      "  <DTTList>\n"
      "    <DTT>\n"
      "      <DTIId>4</DTIId>\n"
      "      <DTIName>weekdays</DTIName>\n"
      "      <DTIRemark>office</DTIRemark>\n"
      "      <DTIFlag>" + std::string(511, 'f') + "</DTIFlag>\n"
      "    </DTT>\n"
      "  </DTTList>\n"
      "</Params>\n");
  EXPECT_EQ(LargeBodyOf(sent), body);
  CFLCUDatetimeTemplateQueryResponse read;
  ASSERT_EQ(ReadLargeBody(read, body), 0);
  ASSERT_EQ(read.m_templateList.size(), 1u);
  EXPECT_EQ(read.m_templateList[0].m_DTIId, 4);
  // A text of the greatest length comes back complete: reading takes nothing more off it.
  EXPECT_EQ(std::string(read.m_templateList[0].m_DTIFlag), std::string(511, 'f'));
}

// An empty dictionary is written as an empty list and reads back as one.
TEST(ClientAlarmNoticeMessages, EmptyDictionariesReadBack) {
  // No record is added, so the list element closes itself as "<ATList />". The element must still
  // be written, since its absence is an error for the reader.
  CFLCUAlarmTypeQueryResponse types;
  ASSERT_EQ(types.EncodeBody(), 0);
  EXPECT_EQ(LargeBodyOf(types), LargeBody("<Params>\n  <ATList />\n</Params>\n"));
  CFLCUAlarmTypeQueryResponse readTypes;
  EXPECT_EQ(ReadLargeBody(readTypes, LargeBodyOf(types)), 0);
  EXPECT_TRUE(readTypes.m_typeList.empty());

  CFLCUDatetimeTemplateQueryResponse templates;
  ASSERT_EQ(templates.EncodeBody(), 0);
  // This object is used twice. The second document carries ATList, the list of the other
  // dictionary, and is refused, so a list under a wrong name is not taken for an empty one.
  CFLCUDatetimeTemplateQueryResponse readTemplates;
  EXPECT_EQ(ReadLargeBody(readTemplates, LargeBodyOf(templates)), 0);
  EXPECT_TRUE(readTemplates.m_templateList.empty());
  // A document without its list is still refused.
  EXPECT_LT(ReadLargeBody(readTemplates, LargeBody("<Params><ATList/></Params>")), 0);
}

}  // namespace
