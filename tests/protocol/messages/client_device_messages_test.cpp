// Device status, settings, alarm outputs, environment data, U-disk check,
// stream type and device information.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// Pins the wire text of the device messages in both directions. Requests are form bodies and most
// answers are small XML bodies, so two tables hold the cases: one fills a message and compares the
// exact text through CheckGolden, the other feeds text to CheckDecode and looks at the result code
// and the fields. The environment list travels in a separate large body, so its tests call
// EncodeBody and ReadLargeBody directly. The tests share no state and can run in any order.
TEST(ClientDeviceMessages, GoldenRequestsAndAnswers) {
  // Columns are label, message number, true for a request or false for an answer, a filler, and
  // the exact text expected. Field order is part of the comparison, so reordering the writes in an
  // encoder breaks a row even when the values are right.
  const GoldenCase cases[] = {
      {"device status: type first", 63, true,
       Fill<CFLCUGetDeviceStatusRequest>([](CFLCUGetDeviceStatusRequest& m) {
         // The id is assigned first but the expected text has type=2 before id=dev-1: the encoder
         // fixes the order, not the assignments.
         Set(m.m_id, "dev-1");
         m.m_type = 2;
       }),
       FormRequest("cuGetDeviceStatus", "type=2&id=dev-1")},
      {"device status answer", 63, false,
       Fill<CFLCUGetDeviceStatusResponse>([](CFLCUGetDeviceStatusResponse& m) { m.m_status = 1; }),
       XmlAnswer("cuGetDeviceStatus", XmlBody({{"status", "1"}}))},
      {"pushed status", 64, true,
       Fill<CFLCUDeviceStatusRequest>([](CFLCUDeviceStatusRequest& m) {
         Set(m.m_id, "dev-2");
         // 255 is the top of the 8-bit range and has to appear as the number 255, not as a raw
         // character or -1. The decode table covers 257, just past that range.
         m.m_status = 255;
       }),
       FormRequest("cuDeviceStatus", "status=255&id=dev-2")},
      {"pushed status answer", 64, false, Nothing(), XmlAnswer("cuDeviceStatus", ResultOnlyBody())},
      {"device set", 80, true,
       Fill<CFLCUDeviceSetRequest>([](CFLCUDeviceSetRequest& m) {
         // On the wire the integers come first (clientid, channelno, extend, stream, size,
         // quality, rate) and the two strings last, unlike the order of these assignments.
         m.m_clientid = 5;
         Set(m.m_cameraid, "cam-1");
         m.m_channelno = 3;
         Set(m.m_devid, "dev-1");
         m.m_rate = 25;
         m.m_quality = 4;
         m.m_size = 2;
         m.m_stream = 1;
         m.m_extend = 9;
       }),
       FormRequest("cuDevSet",
                   "clientid=5&channelno=3&extend=9&stream=1&size=2&quality=4&rate=25&cameraid=cam-1&devid=dev-1")},
      {"device set answer", 80, false,
       Fill<CFLCUDeviceSetResponse>([](CFLCUDeviceSetResponse& m) {
         Set(m.m_clientname, "admin");
         // The expected body also carries an empty useless element. It has to be written, because
         // the decode table shows that a device set answer without it fails.
         m.m_level = 3;
       }),
       XmlAnswer("cuDevSet", XmlBody({{"clientname", "admin"}, {"level", "3"}, {"useless", ""}}))},
      {"setting query", 81, true,
       Fill<CFLCUQueryDeviceSettingRequest>([](CFLCUQueryDeviceSettingRequest& m) {
         m.m_clientid = 5;
         Set(m.m_cameraid, "cam-1");
         m.m_channelno = 3;
         Set(m.m_devid, "dev-1");
         m.m_extend = 1;
       }),
       FormRequest("cuQueryDevSetting", "clientid=5&channelno=3&extend=1&cameraid=cam-1&devid=dev-1")},
      {"setting answer", 81, false,
       Fill<CFLCUQueryDeviceSettingResponse>([](CFLCUQueryDeviceSettingResponse& m) {
         // This answer has no useless element. All four values are written, and a reader that
         // misses stream reports failure.
         m.m_rate = 25;
         m.m_quality = 4;
         m.m_size = 2;
         m.m_stream = 1;
       }),
       XmlAnswer("cuQueryDevSetting", XmlBody({{"rate", "25"}, {"quality", "4"}, {"size", "2"}, {"stream", "1"}}))},
      {"alarm output", 115, true,
       Fill<CFLCUControlOutRequest>([](CFLCUControlOutRequest& m) {
         // Here the string id leads and the integers follow, the reverse of the device set
         // request, so the field order cannot be carried over from one message to another.
         Set(m.m_id, "dev-1");
         m.m_channelno = 2;
         m.m_clientid = 5;
         m.m_command = 1;
       }),
       FormRequest("cuControlOut", "id=dev-1&channelno=2&clientid=5&command=1")},
      {"alarm output answer: a 32-bit level", 115, false,
       Fill<CFLCUControlOutResponse>([](CFLCUControlOutResponse& m) { m.m_level = 70000; }),
       XmlAnswer("cuControlOut", XmlBody({{"clientname", ""}, {"level", "70000"}, {"useless", ""}}))},
      {"environment report: signed time before the message", 132, true,
       Fill<CFLCUEnvReportRequest>([](CFLCUEnvReportRequest& m) {
         Set(m.m_id, "env-1");
         m.m_devtype = 103;
         m.m_subType = 3;
         m.m_dataType = 1;
         // The length is filled in by hand to match the four characters of 23.5.
         m.m_length = 4;
         Set(m.m_message, "23.5");
         // A negative value shows that the time is written as signed. It is assigned last but goes
         // out before message, which closes the body.
         m.m_time = -5;
       }),
       FormRequest("cuEnvReport", "id=env-1&devtype=103&subType=3&dataType=1&length=4&time=-5&message=23.5")},
      {"environment report answer", 132, false, Nothing(), XmlAnswer("cuEnvReport", ResultOnlyBody())},
      {"environment query", 133, true,
       Fill<CFLCUEnvQueryRequest>([](CFLCUEnvQueryRequest& m) {
         Set(m.m_id, "env-1");
         m.m_devtype = 101;
         // The filler stops here, yet userId, startTime and endtime still appear in the expected
         // text as 0. Unset numbers are written, not left out. Note the key spelling: startTime
         // has a capital T, endtime does not.
         m.m_subType = 5;
       }),
       FormRequest("cuEnvQuery", "userId=0&id=env-1&devtype=101&subType=5&startTime=0&endtime=0")},
      {"environment query answer: framing, the list in the body", 133, false, Nothing(),
       FramingAnswer("cuEnvQuery")},
      {"U-disk", 159, true, Fill<CFLCUCheckUdiskIdRequest>([](CFLCUCheckUdiskIdRequest& m) { Set(m.m_id, "U1"); }),
       FormRequest("cuCheckUdisk", "id=U1")},
      {"U-disk answer as constructed: all bits set", 159, false, Nothing(),
       XmlAnswer("cuCheckUdisk", XmlBody({{"status", "4294967295"}}))},
      {"stream type", 353, true,
       Fill<CFLCUGetDeviceStreamTypeRequest>([](CFLCUGetDeviceStreamTypeRequest& m) { Set(m.m_id, "cam-1"); }),
       FormRequest("cuGetDeviceStreamType", "id=cam-1")},
      {"stream type answer", 353, false,
       Fill<CFLCUGetDeviceStreamTypeResponse>([](CFLCUGetDeviceStreamTypeResponse& m) { m.m_streamtype = 2; }),
       XmlAnswer("cuGetDeviceStreamType", XmlBody({{"streamtype", "2"}}))},
      {"device information", 1025, true,
       Fill<CFLCUGetDeviceInfoRequest>([](CFLCUGetDeviceInfoRequest& m) { Set(m.m_id, "a$b"); }),
       FormRequest("cuGetDeviceInfo", "id=a$b")},
      {"device information answer: raw", 1025, false, Nothing(), FramingAnswer("cuGetDeviceInfo")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

TEST(ClientDeviceMessages, ReadsAnswers) {
  // Longer than the longest id kept in this table, 7167 characters, so the rows can cut the length
  // they need from it. Since all characters are the same, the comparisons prove how many survive,
  // not which ones.
  const std::string longId(7200, 'i');
  // Columns are label, number, request flag, wire text, expected result and an optional check of
  // the fields, nullptr where the result alone matters. Some failing rows carry a check as well:
  // fields read before the failure keep their values, and a field that was absent keeps its
  // constructed one. In the rate row, 260 - 256 = 4 is what stays in 8 bits.
  const DecodeCase cases[] = {
      {"U-disk answer without status keeps all bits set", 159, false,
       XmlAnswer("cuCheckUdisk", XmlBody({{"useless", ""}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUCheckUdiskIdResponse>(m).m_status, 0xFFFFFFFFu); }},
      {"setting rate 260 keeps its low 8 bits", 81, false,
       XmlAnswer("cuQueryDevSetting", XmlBody({{"rate", "260"}, {"quality", "1"}, {"size", "2"}, {"stream", "3"}})),
       0, [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUQueryDeviceSettingResponse>(m).m_rate, 4); }},
      {"setting answer without stream fails after the others", 81, false,
       XmlAnswer("cuQueryDevSetting", XmlBody({{"rate", "1"}, {"quality", "2"}, {"size", "3"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUQueryDeviceSettingResponse>(m).m_size, 3); }},
      {"device set answer with useless alone", 80, false, XmlAnswer("cuDevSet", XmlBody({{"useless", "abcdef"}})), 0,
       [](orb::DRef<CFLMessage>& m) {
         // Name and level are absent here and the answer still decodes, leaving the name empty;
         // useless is the element that decides success.
         EXPECT_STREQ(As<CFLCUDeviceSetResponse>(m).m_clientname, "");
         // Of abcdef three characters are kept. The field is reached through the base message
         // pointer, without a cast to the answer type.
         EXPECT_STREQ(m->m_useless, "abc");
       }},
      {"device set answer without useless fails", 80, false,
       XmlAnswer("cuDevSet", XmlBody({{"clientname", "a"}, {"level", "1"}})), kCFLFailed, nullptr},
      {"alarm output answer without useless fails", 115, false,
       XmlAnswer("cuControlOut", XmlBody({{"level", "1"}})), kCFLFailed, nullptr},
      // Only the two setting answers wait for the rest of a short body.
      {"short device set answer waits", 80, false, ShortAnswer("cuDevSet", 500, "<body>"), kCFLShortBody, nullptr},
      {"short setting answer waits", 81, false, ShortAnswer("cuQueryDevSetting", 500, "<body>"), kCFLShortBody,
       nullptr},
      {"short alarm output answer fails", 115, false, ShortAnswer("cuControlOut", 500, "<body>"), kCFLFailed, nullptr},
      {"short U-disk answer fails", 159, false, ShortAnswer("cuCheckUdisk", 500, "<body>"), kCFLFailed, nullptr},
      {"pushed status keeps the low 8 bits", 64, true, FormRequest("cuDeviceStatus", "id=" + longId + "&status=257"),
       0,
       [&](orb::DRef<CFLMessage>& m) {
         auto& status = As<CFLCUDeviceStatusRequest>(m);
         // 257 - 256 = 1. The text has id ahead of status, the reverse of what the encoder writes,
         // so fields are found by name and not by position.
         EXPECT_EQ(status.m_status, 1);
         // 63 of the 7200 characters are kept. The status that follows the long id is still read,
         // so cutting the value does not disturb the next key.
         EXPECT_EQ(std::string(status.m_id), longId.substr(0, 63));
       }},
      {"environment report time -5", 132, true, FormRequest("cuEnvReport", "time=-5"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUEnvReportRequest>(m).m_time, -5); }},
      {"device information id of 7167 characters", 1025, true,
       FormRequest("cuGetDeviceInfo", "id=" + longId.substr(0, 7167)), 0,
       [&](orb::DRef<CFLMessage>& m) {
         // This id comes through uncut, unlike the 63 characters kept for the pushed status id.
         // The limit belongs to each message, not to ids in general.
         EXPECT_EQ(std::string(As<CFLCUGetDeviceInfoRequest>(m).m_id), longId.substr(0, 7167));
       }},
      {"U-disk id of 127 characters", 159, true, FormRequest("cuCheckUdisk", "id=" + longId.substr(0, 130)), 0,
       [&](orb::DRef<CFLMessage>& m) {
         // 130 characters are sent and 127 kept, so an overlong id is shortened without failing
         // the decode.
         EXPECT_EQ(std::string(As<CFLCUCheckUdiskIdRequest>(m).m_id), longId.substr(0, 127));
       }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// The writing side of the 7167-character row above: an id of that length must also leave through
// Encode uncut, or the two directions would disagree.
TEST(ClientDeviceMessages, DeviceInformationIdTravelsWhole) {
  CFLCUGetDeviceInfoRequest request;
  Stamp(request);
  const std::string id(7167, 'x');
  Set(request.m_id, id);
  ASSERT_EQ(request.Encode(), 0);
  EXPECT_EQ(Output(request), FormRequest("cuGetDeviceInfo", "id=" + id));
}

// Both directions are checked against one literal text. The second half reads that literal and not
// the encoder's output, so a mistake shared by writer and reader cannot cancel itself out.
TEST(ClientDeviceMessages, EnvironmentList) {
  CFLCUEnvQueryResponse sent;
  CFLEnvInfo one;
  one.m_dataType = 1;
  one.m_dataLen = 4;
  Set(one.m_data, "23.5");
  CFLEnvInfo two;
  // m_dataLen stays unset for this entry and goes out as 0 although the data has three characters.
  // The encoder writes the stored length and does not work it out.
  two.m_dataType = -2;
  // The < must be written as &lt; or it would open a tag in the XML; reading turns it back into
  // a<b.
  Set(two.m_data, "a<b");
  sent.m_envList = {one, two};
  // EncodeBody writes the list. The golden table shows that the ordinary answer to this query is
  // framing alone.
  ASSERT_EQ(sent.EncodeBody(), 0);
  const std::string body = LargeBody(
      "<Params>\n"
      "  <EnvList>\n"
      "    <EnvInfo>\n"
      "      <DataType>1</DataType>\n"
      "      <DataLen>4</DataLen>\n"
      "      <Data>23.5</Data>\n"
      "    </EnvInfo>\n"
      "    <EnvInfo>\n"
      "      <DataType>-2</DataType>\n"
      "      <DataLen>0</DataLen>\n"
      "      <Data>a&lt;b</Data>\n"
      "    </EnvInfo>\n"
      "  </EnvList>\n"
      "</Params>\n");
  EXPECT_EQ(LargeBodyOf(sent), body);

  CFLCUEnvQueryResponse received;
  ASSERT_EQ(ReadLargeBody(received, body), 0);
  // ASSERT stops the test here when the size is wrong, since the lines below index both entries.
  ASSERT_EQ(received.m_envList.size(), 2u);
  EXPECT_EQ(received.m_envList[0].m_dataLen, 4);
  EXPECT_STREQ(received.m_envList[0].m_data, "23.5");
  EXPECT_EQ(received.m_envList[1].m_dataType, -2);
  EXPECT_STREQ(received.m_envList[1].m_data, "a<b");
}

TEST(ClientDeviceMessages, EnvironmentListEdges) {
  const std::string longData(2000, 'd');
  CFLCUEnvQueryResponse empty;
  // An empty EnvList is a valid answer with no entries. Leaving the element out altogether is a
  // failure, as the last case of this test shows.
  EXPECT_EQ(ReadLargeBody(empty, LargeBody("<Params><EnvList/></Params>")), 0);
  EXPECT_TRUE(empty.m_envList.empty());

  CFLCUEnvQueryResponse cut;
  // DataLen says 2 while 2000 characters follow. The mismatch is accepted, and DataLen does not
  // decide how much data is kept.
  ASSERT_EQ(ReadLargeBody(cut, LargeBody("<Params><EnvList><EnvInfo><DataType>1</DataType><DataLen>2</DataLen>"
                                         "<Data>" + longData + "</Data></EnvInfo></EnvList></Params>")),
            0);
  ASSERT_EQ(cut.m_envList.size(), 1u);
  EXPECT_EQ(std::string(cut.m_envList[0].m_data), longData.substr(0, 1023));

  // An entry without DataLen fails the body; the entry before it stays.
  CFLCUEnvQueryResponse broken;
  // Just the sign of the result is checked, so the exact failure code is not fixed by this test.
  EXPECT_LT(ReadLargeBody(broken, LargeBody("<Params><EnvList>"
                                            "<EnvInfo><DataType>1</DataType><DataLen>2</DataLen><Data>x</Data></EnvInfo>"
                                            "<EnvInfo><DataType>3</DataType><Data>y</Data></EnvInfo>"
                                            "</EnvList></Params>")),
            0);
  // Entries join the list as they are completed, and the half-read second one is not added. A
  // caller has to look at the result, because a filled list does not mean success.
  ASSERT_EQ(broken.m_envList.size(), 1u);
  EXPECT_STREQ(broken.m_envList[0].m_data, "x");

  CFLCUEnvQueryResponse missing;
  EXPECT_LT(ReadLargeBody(missing, LargeBody("<Params/>")), 0);
}

}  // namespace
