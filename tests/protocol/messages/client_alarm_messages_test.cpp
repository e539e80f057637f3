// Alarm query and confirmation messages: stored alarms and their count from
// the alarm server, alarm confirmation and the alarm-host setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// The result is both an expected text for encoding and an input for decoding. Several reading
// cases below leave the declaration out, so the count reader must accept a document with or
// without it.
std::string CountDocument(const std::string& inner) { return std::string(kXmlDeclaration) + inner; }

// Compares encoded messages byte for byte, so a changed pair order, a missing empty pair or a
// different line break fails. The number and the flag pick the message class: 109 with true is the
// alarm query, 109 with false its answer. Nothing() leaves a message as constructed, which pins
// the default values as well.
TEST(ClientAlarmMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"alarm query: an empty plan name between type and firstNo", 109, true,
       Fill<CFLCUQueryAlarmRequest>([](CFLCUQueryAlarmRequest& m) {
         // The fields are set in another order than they travel: type is set before devtype but
         // written after it. The plan name is left unset and still goes out as "planname=", since
         // an empty pair is written, not dropped. Content-Length 124 counts just the pairs after
         // the blank line, from "userId=5" to "count=20", without the CFL_Asynch line.
         m.m_userId = 5;
         Set(m.m_devid, "ch-1");
         m.m_channelno = 2;
         m.m_startTime = 10;
         m.m_endtime = 20;
         m.m_alarmLevel = 16;
         m.m_source = 1;
         m.m_type = 4;
         m.m_devtype = 3;
         m.m_firstNo = 0;
         m.m_count = 20;
       }),
       "POST http://10.0.0.1:9000/cuQueryAlarm HTTP/1.1\r\n"
       "Content-Length: 124\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=cuQueryAlarm&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "userId=5&devid=ch-1&channelno=2&startTime=10&endtime=20&alarmLevel=16&source=1&devtype=3&"
       "type=4"
       "&planname=&firstNo=0&count=20"},
      {"alarm query answer: records read apart", 109, false, Nothing(),
       FramingAnswer("cuQueryAlarm")},
      {"alarm count: the last pair keeps its ampersand", 171, true,
       Fill<CFLCUQueryAlarmCountRequest>([](CFLCUQueryAlarmCountRequest& m) {
         // Unlike the alarm query, this form ends with "&" after its last pair. It also carries
         // alarmtype between devtype and type, so the two requests cannot share one list of pairs.
         // The plan name goes last here, while the query has firstNo and count behind it.
         m.m_userId = 5;
         Set(m.m_devid, "ch-1");
         m.m_channelno = 2;
         m.m_startTime = 10;
         m.m_endtime = 20;
         m.m_alarmLevel = 16;
         m.m_source = 1;
         m.m_alarmtype = 9;
         m.m_devtype = 3;
         m.m_type = 4;
         Set(m.m_planname, "night");
       }),
       FormRequest("cuQueryAlarmCount",
                   "userId=5&devid=ch-1&channelno=2&startTime=10&endtime=20&alarmLevel=16&source=1&"
                   "devtype=3"
                   "&alarmtype=9&type=4&planname=night&")},
      {"alarm count answer: count 5, plans a and b", 171, false,
       Fill<CFLCUQueryAlarmCountResponse>([](CFLCUQueryAlarmCountResponse& m) {
         // Count and plans are independent: 5 is written although there are two plan elements, so
         // the encoder does not derive the count from the list. The next case shows the
         // constructed state, where -1 goes out as it stands and the root closes itself for want
         // of plans.
         m.m_count = 5;
         m.m_plans = {"a", "b"};
       }),
       XmlAnswer("cuQueryAlarmCount", CountDocument("<result count=\"5\">\n"
                                                    "  <plan name=\"a\" />\n"
                                                    "  <plan name=\"b\" />\n"
                                                    "</result>\n"))},
      {"alarm count answer as constructed", 171, false, Nothing(),
       XmlAnswer("cuQueryAlarmCount", CountDocument("<result count=\"-1\" />\n"))},
      {"alarm confirmation in declaration order", 108, true,
       Fill<CFLCUAlarmUpdateRequest>([](CFLCUAlarmUpdateRequest& m) {
         // The user name is not set and goes out as "username=" between userId and confirmTime.
         // The comma and the spaces of the message travel unescaped.
         m.m_channelno = 2;
         Set(m.m_devid, "ch-1");
         m.m_type = 4;
         m.m_status = 1;
         m.m_alarmLevel = 16;
         m.m_alarmTime = 1700000000;
         m.m_userId = 5;
         m.m_confirmTime = 1700000100;
         Set(m.m_message, "checked, all clear");
       }),
       FormRequest("cuAlarmUpdate",
                   "channelno=2&devid=ch-1&type=4&status=1&alarmLevel=16&alarmTime=1700000000&"
                   "userId=5&username="
                   "&confirmTime=1700000100&message=checked, all clear")},
      {"alarm confirmation answer", 108, false, Nothing(),
       XmlAnswer("cuAlarmUpdate", ResultOnlyBody())},
      {"alarm-host setting answer", 134, false, Nothing(),
       XmlAnswer("cuSetAlarmHost", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Feeds bytes as a peer would send them and checks the result first, then the fields if the case
// has a check; nullptr means that the result alone matters. The short case announces 40 bytes but
// brings the 19 of its result element, so it must fail although that element is well formed.
TEST(ClientAlarmMessages, ReadsPeerMessages) {
  const DecodeCase cases[] = {
      {"count answer without plans", 171, false,
       XmlAnswer("cuQueryAlarmCount", CountDocument("<result count=\"0\"/>")), 0,
       [](orb::DRef<CFLMessage>& m) {
         // Zero alarms is a valid answer: the count attribute is required, plan elements are not.
         auto& answer = As<CFLCUQueryAlarmCountResponse>(m);
         EXPECT_EQ(answer.m_count, 0);
         EXPECT_TRUE(answer.m_plans.empty());
       }},
      {"a plan without a name fails, the ones before stay", 171, false,
       XmlAnswer("cuQueryAlarmCount", "<result count=\"3\"><plan name=\"a\"/><plan/></result>"),
       kCFLFailed,
       [](orb::DRef<CFLMessage>& m) {
         // The count and the first plan are stored before the second plan turns out to have no
         // name. A failed decode can therefore leave a partly filled answer, here count 3 with one
         // plan, and callers must look at the result before using the fields.
         auto& answer = As<CFLCUQueryAlarmCountResponse>(m);
         EXPECT_EQ(answer.m_count, 3);
         EXPECT_EQ(answer.m_plans, std::vector<std::string>{"a"});
       }},
      {"count answer without count", 171, false, XmlAnswer("cuQueryAlarmCount", "<result/>"),
       kCFLFailed, nullptr},
      {"count answer of another root", 171, false,
       XmlAnswer("cuQueryAlarmCount", "<body count=\"1\"/>"), kCFLFailed, nullptr},
      {"count answer that is not XML", 171, false, XmlAnswer("cuQueryAlarmCount", "<result"),
       kCFLFailed, nullptr},
      {"count answer still short", 171, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n" + AsynchLine("cuQueryAlarmCount") +
           "\r\n<result count=\"1\"/>",
       kCFLFailed, nullptr},
      {"confirmation: status 300 keeps 44, devid cut to 63", 108, true,
       FormRequest("cuAlarmUpdate", "status=300&devid=" + std::string(70, 'd')), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The status keeps its low 8 bits: 300 - 256 = 44, with no error reported. The device id
         // field holds 63 characters and the ending NUL, so 70 characters lose their last 7.
         auto& update = As<CFLCUAlarmUpdateRequest>(m);
         EXPECT_EQ(update.m_status, 44);
         EXPECT_EQ(std::string(update.m_devid), std::string(63, 'd'));
       }},
      {"query: a plan name past its field is cut", 109, true,
       FormRequest("cuQueryAlarm", "planname=" + std::string(1500, 'p') + "&count=7"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // Cutting the name to 511 characters must not disturb the position in the body: the
         // reader still skips all 1500 and finds count=7 behind them. The other pairs are absent,
         // which is no error for this request.
         auto& query = As<CFLCUQueryAlarmRequest>(m);
         EXPECT_EQ(std::string(query.m_planname), std::string(511, 'p'));
         EXPECT_EQ(query.m_count, 7u);
       }},
      {"count request read back with its ampersand", 171, true,
       FormRequest("cuQueryAlarmCount", "alarmtype=9&planname=night&"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The trailing "&" neither becomes part of the plan name nor counts as a broken pair, so
         // the form that the encoder writes can be read back.
         auto& query = As<CFLCUQueryAlarmCountRequest>(m);
         EXPECT_EQ(query.m_alarmtype, 9u);
         EXPECT_STREQ(query.m_planname, "night");
       }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// Each name has 46 to 48 characters, so the 200 names alone take 9490 before any markup is added.
// The count matches the list, which leaves the size as the reason for the refusal.
TEST(ClientAlarmMessages, RefusesACountAnswerThatDoesNotFit) {
  CFLCUQueryAlarmCountResponse answer;
  Stamp(answer);
  answer.m_count = 200;
  for (int i = 0; i < 200; ++i)
    answer.m_plans.push_back("plan-" + std::string(40, 'x') + std::to_string(i));
  // The output length must be 0 after the failure: a document cut in the middle would otherwise
  // look ready to send.
  EXPECT_EQ(answer.Encode(), kCFLFailed);
  EXPECT_EQ(answer.Http().m_outputLength, 0);
}

// Values are written without escaping, so an "&" inside one would start a new pair: this plan name
// would put a second userId=1 behind the real userId=5. Encode answers kCFLBadArgument, which sets
// a bad value apart from the kCFLFailed of a message that is too large.
TEST(ClientAlarmMessages, RefusesAPlanNameThatWouldAddPairs) {
  CFLCUQueryAlarmRequest query;
  Stamp(query);
  query.m_userId = 5;
  Set(query.m_planname, "x&userId=1");
  EXPECT_EQ(query.Encode(), kCFLBadArgument);
  // The same rule holds for the free text of a confirmation, where a user's "&" is more likely
  // than in a plan name.
  CFLCUAlarmUpdateRequest update;
  Stamp(update);
  Set(update.m_message, "ok&userId=1");
  EXPECT_EQ(update.Encode(), kCFLBadArgument);
}

// A record type of the wire layout, as the alarm module declares one.
struct WireRecord {
  // A plain byte array has no padding and an alignment of 1, so the size of the struct equals the
  // record size on the wire.
  unsigned char bytes[CFLCUQueryAlarmResponse::kRecordSize];
};

TEST(ClientAlarmMessages, AlarmRecordsAreReadWholeWithTheirTextsEnded) {
  // Filling both records with 'T' leaves no NUL anywhere, so a text that ends properly afterwards
  // was ended by Records. The 7 in the first byte shows that the first record starts at offset 0
  // and keeps its leading value.
  std::string body(2 * CFLCUQueryAlarmResponse::kRecordSize, 'T');
  body[0] = 7;
  const std::vector<WireRecord> two = CFLCUQueryAlarmResponse::Records<WireRecord>(body);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].bytes[0], 7);
  for (const WireRecord& record : two) {
    for (const auto& text : CFLCUQueryAlarmResponse::kRecordTexts) {
      SCOPED_TRACE(text.offset);
      const char* start = reinterpret_cast<const char*>(record.bytes + text.offset);
      // strnlen stops at the field size, so an unended text yields size and fails here instead of
      // running into the next field. A result of size - 1 means that just the last byte gave way
      // to the NUL.
      EXPECT_EQ(strnlen(start, text.size), text.size - 1);
    }
    EXPECT_EQ(record.bytes[4448], 'T');  // the values around the texts stay
  }
  // Partial records are dropped, not padded. With 4520 bytes to a record, 4519 give none, and 6780
  // give one with 2260 left over. The numbers are written out, so they have to follow if the
  // record layout changes.
  EXPECT_TRUE(CFLCUQueryAlarmResponse::Records<WireRecord>(body.substr(0, 4519)).empty());
  EXPECT_EQ(CFLCUQueryAlarmResponse::Records<WireRecord>(body.substr(0, 3 * 4520 / 2)).size(), 1u);
  EXPECT_TRUE(CFLCUQueryAlarmResponse::Records<WireRecord>(std::string_view()).empty());
}

// The expected document, down to indentation and the last line break. UserId is 0 because the test
// never sets it, and the "&" of the device id appears as "&amp;".
const char kAlarmHostParams[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<Params>\n"
    "  <SetAlarmHost>\n"
    "    <UserId>0</UserId>\n"
    "    <DeviceId>dev-1&amp;2</DeviceId>\n"
    "    <Type>2</Type>\n"
    "    <StartTime>100</StartTime>\n"
    "    <EndTime>200</EndTime>\n"
    "  </SetAlarmHost>\n"
    "</Params>\n";

TEST(ClientAlarmMessages, AlarmHostSettingTravelsAsALargeMessage) {
  orb::DRef<CFLMessage> created = Create(134, true);
  ASSERT_TRUE(created);
  auto& setting = As<CFLCUSetAlarmHostRequest>(created);
  Stamp(setting);
  // An "&" is allowed here, unlike in the plain form fields above, because the value goes into an
  // XML element and is escaped there.
  Set(setting.m_DeviceId, "dev-1&2");
  setting.m_Type = 2;
  setting.m_StartTime = 100;
  setting.m_EndTime = 200;
  // EncodeBody has to come before Encode: it builds the large body, and Encode then puts the
  // header lines in front of it.
  ASSERT_EQ(setting.EncodeBody(), 0);
  const std::string params(kAlarmHostParams);
  // paramsLen is the byte count of the document. The reader needs it because the document itself
  // contains "&amp;", so the next "&" does not mark its end. The empty data pair with size 0
  // closes the body.
  const std::string body =
      "paramsLen=" + std::to_string(params.size()) + "&paramsData=" + params + "&size=0&data=";
  ASSERT_EQ(std::string(setting.m_largeBody.get(), setting.m_largeBodyLength), body);
  ASSERT_EQ(setting.Encode(), 0);
  EXPECT_EQ(Output(setting), FormRequest("cuSetAlarmHost", body));

  // The receiving side reads the framing, then the body.
  orb::DRef<CFLMessage> received = Create(134, true);
  // Decode returns the length of the whole message, body included, but the fields are read from
  // the body by the separate DecodeBody call.
  ASSERT_EQ(Decode(*received, Output(setting)), static_cast<int>(Output(setting).size()));
  auto& read = As<CFLCUSetAlarmHostRequest>(received);
  ASSERT_EQ(read.DecodeBody(body.data(), static_cast<int32_t>(body.size())), 0);
  EXPECT_STREQ(read.m_DeviceId, "dev-1&2");
  EXPECT_EQ(read.m_Type, 2u);
  EXPECT_EQ(read.m_StartTime, 100u);
  EXPECT_EQ(read.m_EndTime, 200u);

  // A missing element fails the reading.
  std::string without = params;
  // The whole line goes, with its indentation and line break, and paramsLen is computed again
  // below. The length is thus right, and the missing EndTime is what makes the reading fail.
  without.erase(without.find("    <EndTime>"), std::string("    <EndTime>200</EndTime>\n").size());
  const std::string shortBody =
      "paramsLen=" + std::to_string(without.size()) + "&paramsData=" + without + "&size=0&data=";
  CFLCUSetAlarmHostRequest missing;
  EXPECT_LT(missing.DecodeBody(shortBody.data(), static_cast<int32_t>(shortBody.size())), 0);
}

}  // namespace
