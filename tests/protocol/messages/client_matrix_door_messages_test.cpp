// Video matrix control, doors and access control.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// Body that the fields of FillControl must produce. Floats carry six decimals, so 0.25 is written
// as 0.250000. The keys subTvIndex, top and tvType appear with zeros although FillControl leaves
// them alone. The text ends at "task=" so that ControlBody can append a task to it.
const char kControlBody[] =
    "clientid=5&matrixId=m1&type=1&tvIndex=2&subTvIndex=0&splitNum=4&left=0.250000&top=0.000000"
    "&width=0.500000&height=0.500000&tvType=0&task=";

// Sets just the fields whose value in kControlBody is not zero; the rest rely on the defaults of a
// new request. The fractions 0.25 and 0.5 are exact in binary, so the printed decimals need no
// rounding. A change here needs the same change in kControlBody.
void FillControl(CFLCUMatrixControlRequest& m) {
  m.m_clientid = 5;
  Set(m.m_matrixId, "m1");
  m.m_type = 1;
  m.m_tvIndex = 2;
  m.m_splitNum = 4;
  m.m_left = 0.25f;
  m.m_width = 0.5f;
  m.m_height = 0.5f;
}

// Takes the length from BodyLength instead of looking for a terminating zero, so extra or missing
// bytes at the end show up in a comparison. Call it after EncodeBody, which builds the text.
std::string BodyOf(const CFLCUMatrixControlRequest& m) { return std::string(m.Body(), m.BodyLength()); }

// Each row gives a label, the operation code, true for a request or false for an answer, a setup
// for the fields and the exact text expected. The control request yields framing alone here; its
// body is compared in ControlBody.
TEST(ClientMatrixMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"control: the framing only, the body goes apart", 147, true, Nothing(), FramingRequest("cuControlMatrix")},
      {"control answer", 147, false,
       Fill<CFLCUMatrixControlResponse>([](CFLCUMatrixControlResponse& m) { m.m_session = 8; }),
       XmlAnswer("cuControlMatrix", XmlBody({{"session", "8"}}))},
      {"start: the framing only", 90, true, Nothing(), FramingRequest("cuStartMatrix")},
      {"start answer", 90, false,
       Fill<CFLCUMatrixStartResponse>([](CFLCUMatrixStartResponse& m) { m.m_session = 9; }),
       XmlAnswer("cuStartMatrix", XmlBody({{"session", "9"}}))},
      {"stop", 89, true,
       Fill<CFLCUMatrixStopRequest>([](CFLCUMatrixStopRequest& m) {
         m.m_clientid = 5;
         m.m_session = 9;
         Set(m.m_matrixId, "m1");
       }),
       FormRequest("cuStopMatrix", "clientid=5&session=9&matrixId=m1")},
      {"stop answer", 89, false, Nothing(), XmlAnswer("cuStopMatrix", ResultOnlyBody())},
      {"close outputs 0 and 2", 95, true,
       Fill<CFLCUMatrixCloseRequest>([](CFLCUMatrixCloseRequest& m) {
         m.m_clientid = 5;
         Set(m.m_matrixId, "m1");
         // The outputs travel as one bit mask. Output 0 gives bit 0 (1) and output 2 gives bit 2
         // (4), so the form carries output=5. The 2 in output 1 adds nothing, because just the
         // lowest bit of each entry counts.
         m.m_output[0] = 1;
         m.m_output[2] = 1;
         m.m_output[1] = 2;  // bit 0 clear: not an output to close
       }),
       FormRequest("cuCloseMatrix", "clientid=5&output=5&matrixId=m1")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Closing has no answer class of its own in this test: CreateResponse picks the class from the
// request, and the result must cast to the stop answer.
TEST(ClientMatrixMessages, CloseIsAnsweredByTheStopAnswer) {
  CFLCUMatrixCloseRequest close;
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(close));
  // An ASSERT, because the lines below dereference the answer.
  ASSERT_NE(CFLMessageCast<CFLCUMatrixStopResponse>(answer.Get()), nullptr);
  Stamp(*answer);
  ASSERT_EQ(answer->Encode(), 0);
  // The text names cuCloseMatrix although the class is the stop answer, so the operation name has
  // to follow the request and not the class.
  EXPECT_EQ(Output(*answer), XmlAnswer("cuCloseMatrix", ResultOnlyBody()));
}

TEST(ClientMatrixMessages, ReadsRequests) {
  // Nine characters longer than the 31 that the matrix id fields keep. The checks below capture it
  // by reference, which holds because they run before this test returns.
  const std::string longId(40, 'm');
  const DecodeCase cases[] = {
      {"close with bit 31 alone", 95, true, FormRequest("cuCloseMatrix", "output=2147483648&matrixId=" + longId), 0,
       [&](orb::DRef<CFLMessage>& m) {
         auto& close = As<CFLCUMatrixCloseRequest>(m);
         // 2147483648 is 2 to the power 31, so bit 31 is the sole bit set and outputs 0 to 30 must
         // read as 0. A mask handled as a signed number could go wrong at exactly this bit.
         for (int i = 0; i < 31; ++i) EXPECT_EQ(close.m_output[i], 0) << i;
         EXPECT_EQ(close.m_output[31], 1);
         EXPECT_EQ(std::string(close.m_matrixId), longId.substr(0, 31));
       }},
      {"stop cuts the matrix id to 31", 89, true, FormRequest("cuStopMatrix", "matrixId=" + longId + "&session=3"), 0,
       [&](orb::DRef<CFLMessage>& m) {
         auto& stop = As<CFLCUMatrixStopRequest>(m);
         EXPECT_EQ(std::string(stop.m_matrixId), longId.substr(0, 31));
         // The session follows the overlong id in the form, so this shows that cutting the id does
         // not disturb the pair after it.
         EXPECT_EQ(stop.m_session, 3u);
       }},
      {"control answer without session fails", 147, false, XmlAnswer("cuControlMatrix", ResultOnlyBody()),
       kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// Encodes one request three times in a row. The order matters: the last step expects the body that
// the second one left behind.
TEST(ClientMatrixMessages, ControlBody) {
  CFLCUMatrixControlRequest request;
  FillControl(request);
  ASSERT_EQ(request.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(request), kControlBody);

  // A task text holding "&" ends the body unchanged.
  request.SetData("a&clientid=9", 12);
  // The length 12 counts the characters of "a&clientid=9" without a terminating zero. The expected
  // text holds kControlBody once, so a new build replaces the earlier body and does not append to
  // it.
  ASSERT_EQ(request.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(request), std::string(kControlBody) + "a&clientid=9");

  // A length without a task: -1, the body built before stays.
  request.m_data.reset();
  // SetData left a length of 12, and the reset takes away just the data. This mismatch makes the
  // build fail; it is not treated as an empty task.
  EXPECT_EQ(request.EncodeBody(), kCFLFailed);
  // After a failure Body and BodyLength still describe the previous text, so the return value is
  // the one sign that this build did not happen.
  EXPECT_EQ(BodyOf(request), std::string(kControlBody) + "a&clientid=9");
}

// A form of two floating-point fields.
struct FloatForm final : CFLFormRequest<FloatForm, 147> {
  // One float and one double, so that both widths go through the form reader. Both start at 0,
  // which the check on unreadable text below relies on.
  float m_left = 0;
  double m_top = 0;
  // Ties each form key to its member; a member without an entry here would take no part in reading
  // the form.
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_left>("left"), CFLFieldOf<&Self::m_top>("top")};
};

TEST(ClientMatrixMessages, ReadsFloatsAsWritten) {
  FloatForm form;
  // A leading space and a plus sign are accepted, and an exponent is applied: -120.5e1 is -1205.
  // Success is a positive result here, whereas Encode and EncodeBody return 0.
  EXPECT_GT(Decode(form, FormRequest("cuControlMatrix", "left= +0.75&top=-120.5e1")), 0);
  EXPECT_FLOAT_EQ(form.m_left, 0.75f);
  EXPECT_DOUBLE_EQ(form.m_top, -1205.0);
  FloatForm junk;
  // Neither value is a usable number, yet the decode as a whole succeeds. A caller cannot learn
  // from the result that a number was unreadable or too large.
  EXPECT_GT(Decode(junk, FormRequest("cuControlMatrix", "left=abc&top=1e999")), 0);
  EXPECT_EQ(junk.m_left, 0.0f);
  // 1e999 is beyond the range of a double. The bound of 1e308 accepts infinity as well as the
  // largest finite double, about 1.8e308.
  EXPECT_GT(junk.m_top, 1e308);
}

// Floats travel with a "." whatever the host's locale (where a
// comma-decimal locale is installed to show it).
TEST(ClientMatrixMessages, FloatsIgnoreTheHostLocale) {
  // Calling setlocale with a null name just asks for the current setting. The answer is copied
  // into a string because a later setlocale call may overwrite the text it points to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    // A name that is not installed gives null and leaves the locale unchanged. The loop therefore
    // stops at the first name that took effect, and the skip below has nothing to restore.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      comma = true;
      break;
    }
  }
  if (!comma) GTEST_SKIP() << "no comma-decimal locale installed";
  CFLCUMatrixControlRequest request;
  FillControl(request);
  // Encoding and decoding both run under the comma locale, and their results are kept in variables
  // to be checked later.
  const int built = request.EncodeBody();
  FloatForm form;
  const int used = Decode(form, FormRequest("cuControlMatrix", "left=0.75&top=2.5"));
  // Restored before the first ASSERT. A failing ASSERT leaves the function at once, which would
  // otherwise keep the comma locale in place for the tests that follow in this process.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(built, 0);
  EXPECT_EQ(BodyOf(request), kControlBody);
  EXPECT_GT(used, 0);
  // Number parsing that followed a comma locale would stop at the "." and read 0 from "0.75";
  // printing that followed it would give left=0,250000 in the body above.
  EXPECT_FLOAT_EQ(form.m_left, 0.75f);
  EXPECT_DOUBLE_EQ(form.m_top, 2.5);
}

// Rows have the same layout as in the matrix table. The card and door requests also pin the order
// of the pairs, since the whole text is compared.
TEST(ClientDoorMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"door camera", 160, true,
       Fill<CFLCUQueryDoorCameraRequest>([](CFLCUQueryDoorCameraRequest& m) { Set(m.m_cameraid, "cam-1"); }),
       FormRequest("cuQueryDoorCamera", "cameraid=cam-1")},
      {"door camera answer: no useless", 160, false,
       Fill<CFLCUQueryDoorCameraResponse>([](CFLCUQueryDoorCameraResponse& m) { Set(m.m_cameraid, "cam-2"); }),
       XmlAnswer("cuQueryDoorCamera", XmlBody({{"cameraid", "cam-2"}}))},
      {"set authorisation", 164, true,
       Fill<CFLCUSetDoorAuthRequest>([](CFLCUSetDoorAuthRequest& m) {
         Set(m.m_doorID, "D1");
         // The card id is text, so its leading zeros must survive on the wire. A numeric field
         // would send 12.
         Set(m.m_cardID, "0012");
         m.m_tgID = 3;
         m.m_status = 1;
       }),
       FormRequest("cuSetDoorAuth", "doorID=D1&cardID=0012&tgID=3&status=1")},
      {"set authorisation answer", 164, false, Nothing(), XmlAnswer("cuSetDoorAuth", ResultOnlyBody())},
      {"get authorisations", 165, true,
       Fill<CFLCUGetDoorAuthRequest>([](CFLCUGetDoorAuthRequest& m) {
         Set(m.m_doorID, "D1");
         Set(m.m_cardID, "0012");
       }),
       FormRequest("cuGetDoorAuth", "doorID=D1&cardID=0012")},
      {"get authorisations answer: framing, the list in the body", 165, false, Nothing(),
       FramingAnswer("cuGetDoorAuth")},
      {"delete authorisation: the same body", 166, true,
       Fill<CFLCUDelDoorAuthRequest>([](CFLCUDelDoorAuthRequest& m) {
         Set(m.m_doorID, "D1");
         Set(m.m_cardID, "0012");
       }),
       FormRequest("cuDelDoorAuth", "doorID=D1&cardID=0012")},
      {"delete authorisation answer", 166, false, Nothing(), XmlAnswer("cuDelDoorAuth", ResultOnlyBody())},
      {"card information: the door camera's body", 161, true,
       Fill<CFLCUQueryCarInfoRequest>([](CFLCUQueryCarInfoRequest& m) { Set(m.m_cameraid, "cam-1"); }),
       FormRequest("cuQueryCarInfo", "cameraid=cam-1")},
      {"card information answer", 161, false,
       Fill<CFLCUQueryCarInfoResponse>([](CFLCUQueryCarInfoResponse& m) {
         Set(m.m_name, "Ann");
         m.m_gender = 1;
         Set(m.m_department, "Ops");
         Set(m.m_mobile, "555");
         Set(m.m_phone, "123");
         Set(m.m_remark, "r");
         Set(m.m_url, "http://p/1.jpg");
       }),
       XmlAnswer("cuQueryCarInfo", XmlBody({{"name", "Ann"},
                                            {"gender", "1"},
                                            {"department", "Ops"},
                                            {"mobile", "555"},
                                            {"phone", "123"},
                                            {"remark", "r"},
                                            {"url", "http://p/1.jpg"}}))},
      {"door record: 64-bit values as their low 32 bits", 162, true,
       Fill<CFLCUSaveCarInfoRequest>([](CFLCUSaveCarInfoRequest& m) {
         Set(m.m_doorID, "D1");
         Set(m.m_doorName, "Gate");
         Set(m.m_orgCode, "001");
         Set(m.m_orgName, "HQ");
         Set(m.m_cardID, "0012");
         Set(m.m_swipeName, "Ann");
         // This is 4294967301. The high half is dropped when the form is written, which leaves
         // time=5.
         m.m_time = (uint64_t(1) << 32) + 5;
         Set(m.m_username, "op");
         m.m_open = 1;
         m.m_operation = 7;
         // Just the first of the four urls is set. The other three are still written, as url2=,
         // url3= and url4= with nothing after the sign, so unset texts are not left out of this
         // form.
         Set(m.m_url, "u1");
         Set(m.m_remark, "ok");
       }),
       FormRequest("cuSaveCarInfo",
                   "doorID=D1&doorName=Gate&orgCode=001&orgName=HQ&cardID=0012&swipeName=Ann&time=5&username=op"
                   "&open=1&operation=7&url=u1&url2=&url3=&url4=&remark=ok")},
      {"door record answer", 162, false, Nothing(), XmlAnswer("cuSaveCarInfo", ResultOnlyBody())},
      {"door program answer", 135, false, Nothing(), XmlAnswer("cuDoorProgram", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Covers answers that are incomplete, cut short or hold empty elements, and ends with one request,
// the door record, read back from a form.
TEST(ClientDoorMessages, ReadsAnswers) {
  const std::vector<std::pair<std::string, std::string>> info = {
      {"name", "Ann"}, {"gender", "1"}, {"department", "Ops"}, {"mobile", "555"},
      {"phone", "123"}, {"remark", "r"}, {"url", "u"}};
  // Leaves out one of the seven elements per round. Each one is required, so each round must end
  // in kCFLFailed.
  for (size_t drop = 0; drop < info.size(); ++drop) {
    // A fresh copy per round, so that exactly one element is missing and the losses do not add up.
    auto without = info;
    without.erase(without.begin() + static_cast<long>(drop));
    CheckDecode({"card information without one element", 161, false, XmlAnswer("cuQueryCarInfo", XmlBody(without)),
                 kCFLFailed, [&](orb::DRef<CFLMessage>& m) {
                   // What came before the missing element is read.
                   if (drop > 0) {
                     // Name is the first element read. In round 0 it is the missing one and is not
                     // checked; in rounds 1 to 6 it must be present in spite of the failure.
                     EXPECT_STREQ(As<CFLCUQueryCarInfoResponse>(m).m_name, "Ann");
                   }
                 }});
  }
  // As long as the organisation code field can hold. The form below sends one more character, an
  // "x", which must be cut off.
  const std::string orgCode(2047, 'o');
  const DecodeCase cases[] = {
      {"card information still short", 161, false, ShortAnswer("cuQueryCarInfo", 500, std::string(100, ' ')),
       kCFLShortBody, nullptr},
      {"door camera still short", 160, false, ShortAnswer("cuQueryDoorCamera", 500, "<body>"), kCFLShortBody, nullptr},
      {"door camera without cameraid", 160, false, XmlAnswer("cuQueryDoorCamera", ResultOnlyBody()), kCFLFailed,
       nullptr},
      {"card information: an empty remark keeps the old one", 161, false,
       XmlAnswer("cuQueryCarInfo", XmlBody({{"name", "Ann"}, {"gender", "2"}, {"department", "d"}, {"mobile", "m"},
                                            {"phone", "p"}, {"remark", ""}, {"url", "u"}})),
       0, [](orb::DRef<CFLMessage>& m) {
         auto& card = As<CFLCUQueryCarInfoResponse>(m);
         // The message is new, so the old remark is itself empty. The row also shows that an empty
         // element counts as present: the decode returns 0.
         EXPECT_STREQ(card.m_remark, "");
         EXPECT_EQ(card.m_gender, 2u);
       }},
      {"door record: the time's high half cleared, a whole organisation code", 162, true,
       FormRequest("cuSaveCarInfo", "time=4294967301&operation=9&orgCode=" + orgCode + "x"), 0,
       [&](orb::DRef<CFLMessage>& m) {
         auto& record = As<CFLCUSaveCarInfoRequest>(m);
         // The form sends 4294967301, which is 2 to the power 32 plus 5. The value expected is
         // 4294967295, the largest of 32 bits, and not the 5 that the writer makes of the same
         // number.
         EXPECT_EQ(record.m_time, 4294967295u);
         EXPECT_EQ(record.m_operation, 9u);
         EXPECT_EQ(std::string(record.m_orgCode), orgCode);
       }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// Takes the parameters from fields to XML, then into the HTTP request, and back into a second
// object.
TEST(ClientDoorMessages, DoorProgramParameters) {
  CFLCUDoorProgramRequest request;
  Stamp(request);
  Set(request.m_deviceId, "D1$2");
  request.m_type = 1;
  request.m_startTime = 100;
  request.m_endTime = 200;
  // Builds the XML first. Encode, further down, then sends this body inside the request, so the
  // text compared here is the same text that appears in the output.
  ASSERT_EQ(request.EncodeBody(), 0);
  // Compared character by character, so indentation and line ends count. UserId was not set and is
  // written as 0, and the "$" in the device id goes out as it is.
  const std::string body = LargeBody(
      "<Params>\n"
      "  <DoorProgram>\n"
      "    <UserId>0</UserId>\n"
      "    <DeviceId>D1$2</DeviceId>\n"
      "    <Type>1</Type>\n"
      "    <StartTime>100</StartTime>\n"
      "    <EndTime>200</EndTime>\n"
      "  </DoorProgram>\n"
      "</Params>\n");
  EXPECT_EQ(LargeBodyOf(request), body);
  ASSERT_EQ(request.Encode(), 0);
  EXPECT_EQ(Output(request), FormRequest("cuDoorProgram", body));

  CFLCUDoorProgramRequest read;
  ASSERT_EQ(ReadLargeBody(read, body), 0);
  EXPECT_STREQ(read.m_deviceId, "D1$2");
  EXPECT_EQ(read.m_endTime, 200u);
  // Has the DoorProgram element but just UserId inside. The check asks for a negative result and
  // not for one particular code.
  CFLCUDoorProgramRequest missing;
  EXPECT_LT(ReadLargeBody(missing, LargeBody("<Params><DoorProgram><UserId>1</UserId></DoorProgram></Params>")), 0);
}

// Writes a list of three records, reads it back, then tries a name that is too long, an empty list
// and a body without a list.
TEST(ClientDoorMessages, AuthorisationList) {
  CFLCUGetDoorAuthResponse sent;
  for (int i = 1; i <= 3; ++i) {
    CFLDoorAuthInfo record;
    record.m_tgId = i;
    Set(record.m_tgName, "group" + std::to_string(i));
    // A negative value shows that the field is signed in both directions: it is written as -1 and
    // read back as -1 below.
    record.m_weekDay = -1;
    Set(record.m_BT, "08:00");
    Set(record.m_ET, "18:00");
    sent.m_authList.push_back(record);
  }
  ASSERT_EQ(sent.EncodeBody(), 0);
  const std::string body = LargeBodyOf(sent);
  // Looks for the first record alone, with its exact layout. The fields subName and HS were not
  // set, yet they appear, as an empty element and as 0. The whole body is printed if the search
  // fails.
  EXPECT_NE(body.find("  <DAList>\n    <DAInfo>\n      <tgId>1</tgId>\n      <tgName>group1</tgName>\n"
                      "      <subName></subName>\n      <weekDay>-1</weekDay>\n      <BT>08:00</BT>\n"
                      "      <ET>18:00</ET>\n      <HS>0</HS>\n    </DAInfo>\n"),
            std::string::npos)
      << body;
  CFLCUGetDoorAuthResponse read;
  ASSERT_EQ(ReadLargeBody(read, body), 0);
  // An ASSERT, because the next lines index the list.
  ASSERT_EQ(read.m_authList.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read.m_authList[i].m_tgId, i + 1);
  EXPECT_EQ(read.m_authList[2].m_weekDay, -1);

  const std::string longName(200, 'n');
  CFLCUGetDoorAuthResponse cut;
  // Written by hand without line breaks and with short forms such as <BT/>, so the reader must
  // depend neither on the writer's layout nor on its way of closing empty elements.
  ASSERT_EQ(ReadLargeBody(cut, LargeBody("<Params><DAList><DAInfo><tgId>1</tgId><tgName>" + longName +
                                         "</tgName><subName/><weekDay>1</weekDay><BT/><ET/><HS>0</HS></DAInfo>"
                                         "</DAList></Params>")),
            0);
  ASSERT_EQ(cut.m_authList.size(), 1u);
  // 127 of the 200 characters are kept. The long name shortens itself but does not make the record
  // or the list fail.
  EXPECT_EQ(std::string(cut.m_authList[0].m_tgName), longName.substr(0, 127));

  // No authorisations is a list of none, as the writer writes it.
  CFLCUGetDoorAuthResponse none;
  ASSERT_EQ(none.EncodeBody(), 0);
  CFLCUGetDoorAuthResponse readNone;
  EXPECT_EQ(ReadLargeBody(readNone, LargeBodyOf(none)), 0);
  EXPECT_TRUE(readNone.m_authList.empty());
  CFLCUGetDoorAuthResponse noList;
  // A body with no DAList at all is an error, unlike the empty list above. A caller can thus tell
  // "no authorisations" from a malformed answer.
  EXPECT_LT(ReadLargeBody(noList, LargeBody("<Params/>")), 0);
}

}  // namespace
