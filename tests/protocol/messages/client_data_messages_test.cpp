// Files, user data, configuration and operation logs; the map areas and
// the bodies that end with a document.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// The string is built from pointer and length, because a body may hold NUL bytes and would
// otherwise be cut at the first. EncodeBody must have run before, as it is what builds the body.
std::string BodyOf(const CFLCUSaveDataRequest& m) { return std::string(m.Body(), m.BodyLength()); }
std::string BodyOf(const CFLCUSaveAreaInfoRequest& m) { return std::string(m.Body(), m.BodyLength()); }
std::string BodyOf(const CFLCUModifyDevAreaRelationRequest& m) { return std::string(m.Body(), m.BodyLength()); }

// Two kinds of messages meet here. The plain ones are compared with their whole form or XML body,
// while those that carry a document encode to framing alone. The save and modify requests have
// their bodies built by EncodeBody, which the later tests cover.
TEST(ClientDataMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"file by type and user", 44, true,
       Fill<CFLCUGetFileRequest>([](CFLCUGetFileRequest& m) {
         // The unset compresstype and filename are sent as "0" and as an empty value, so the
         // receiver gets the same four pairs whatever is asked for.
         m.m_id = 27;
         m.m_type = 21;
       }),
       FormRequest("cuGetFile", "id=27&type=21&compresstype=0&filename=")},
      {"file by number: filename last", 44, true,
       Fill<CFLCUGetFileRequest>([](CFLCUGetFileRequest& m) {
         // With a file number the id stays 0 and the number travels as text in filename.
         m.m_type = 10;
         Set(m.m_filename, "15");
       }),
       FormRequest("cuGetFile", "id=0&type=10&compresstype=0&filename=15")},
      {"file answer: the file raw", 44, false, Nothing(), FramingAnswer("cuGetFile")},
      {"save data: the framing only, the body goes apart", 86, true, Nothing(), FramingRequest("cuSaveData")},
      {"save data answer", 86, false, Nothing(), XmlAnswer("cuSaveData", ResultOnlyBody())},
      {"configuration", 1004, true,
       Fill<CFLCUSaveConfigRequest>([](CFLCUSaveConfigRequest& m) {
         // A "=" inside a value is written as it is; "&" is the character that separates pairs.
         Set(m.m_id, "cfg-1");
         Set(m.m_config, "a=b");
       }),
       FormRequest("cuSaveConfig", "id=cfg-1&config=a=b")},
      {"configuration answer", 1004, false, Nothing(), XmlAnswer("cuSaveConfig", ResultOnlyBody())},
      {"operation log: type and channel before the camera", 333, true,
       Fill<CFLCUOperateLogRequest>([](CFLCUOperateLogRequest& m) {
         // The camera is set second but written fourth, behind type and channel.
         m.m_userId = 3;
         Set(m.m_cameraid, "cam-9");
         m.m_channelno = 2;
         m.m_type = 8;
         Set(m.m_message, "opened video");
       }),
       FormRequest("cuOperateLog", "userId=3&type=8&channelno=2&cameraid=cam-9&message=opened video")},
      {"operation log answer", 333, false, Nothing(), XmlAnswer("cuOperateLog", ResultOnlyBody())},

      {"area documents", 1010, true, Nothing(), FormRequest("cuLoadAreaInfo", "type=0")},
      {"area documents answer: raw", 1010, false, Nothing(), FramingAnswer("cuLoadAreaInfo")},
      {"device-area relation", 1013, true, Nothing(), FormRequest("cuGetDeviceAreaRelation", "useless=")},
      {"device-area relation answer: raw", 1013, false, Nothing(), FramingAnswer("cuGetDeviceAreaRelation")},
      {"area points", 1016, true, Fill<CFLCUGetAreaPointsRequest>([](CFLCUGetAreaPointsRequest& m) { m.m_id = 4; }),
       FormRequest("cuGetAreaPoints", "id=4")},
      {"area points answer: raw", 1016, false, Nothing(), FramingAnswer("cuGetAreaPoints")},
      {"delete area 12", 1012, true,
       Fill<CFLCUDeleteAreaInfoRequest>([](CFLCUDeleteAreaInfoRequest& m) { Set(m.m_id, "12$"); }),
       FormRequest("cuDeleteAreaInfo", "id=12$")},
      {"delete area answer: useless first", 1012, false,
       Fill<CFLCUDeleteAreaInfoResponse>([](CFLCUDeleteAreaInfoResponse& m) { Set(m.m_id, "12$"); }),
       XmlAnswer("cuDeleteAreaInfo", XmlBody({{"useless", ""}, {"id", "12$"}}))},
      {"save area: the framing only", 1011, true, Nothing(), FramingRequest("cuSaveAreaInfo")},
      {"save area answer", 1011, false,
       Fill<CFLCUSaveAreaInfoResponse>([](CFLCUSaveAreaInfoResponse& m) { m.m_id = 31; }),
       XmlAnswer("cuSaveAreaInfo", XmlBody({{"id", "31"}}))},
      {"save relation: the sender's body", 1014, true, Nothing(), FramingRequest("cuSaveDeviceAreaRelation")},
      {"save relation answer", 1014, false, Nothing(), XmlAnswer("cuSaveDeviceAreaRelation", ResultOnlyBody())},
      {"modify relation: the framing only", 1015, true, Nothing(), FramingRequest("cuModifyDevAreaInfos")},
      {"modify relation answer", 1015, false, Nothing(), XmlAnswer("cuModifyDevAreaInfos", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

TEST(ClientDataMessages, ReadsRequestsAndAnswers) {
  // Declared outside the table because the first check captures it by reference; it has to live
  // until the loop at the end has run.
  const std::string longName(300, 'f');
  const DecodeCase cases[] = {
      {"file name cut to 255", 44, true, FormRequest("cuGetFile", "filename=" + longName + "&type=10"), 0,
       [&](orb::DRef<CFLMessage>& m) {
         // The type stands behind the over-long name and must still be found, so cutting the
         // stored text does not move the reading position.
         auto& file = As<CFLCUGetFileRequest>(m);
         EXPECT_EQ(std::string(file.m_filename), longName.substr(0, 255));
         EXPECT_EQ(file.m_type, 10u);
       }},
      {"log message cut to 1023, camera to 63", 333, true,
       FormRequest("cuOperateLog", "message=" + std::string(2000, 'm') + "&cameraid=" + std::string(70, 'c')), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The message loses 977 of its 2000 characters, and the camera id behind it is still read
         // and cut to its own limit. Missing elements are treated differently further on: a delete
         // answer without id succeeds with an empty text, while a save answer without id fails.
         auto& log = As<CFLCUOperateLogRequest>(m);
         EXPECT_EQ(std::string(log.m_message), std::string(1023, 'm'));
         EXPECT_EQ(std::string(log.m_cameraid), std::string(63, 'c'));
       }},
      {"delete answer without id and useless", 1012, false,
       XmlAnswer("cuDeleteAreaInfo", std::string(kXmlDeclaration) + "<body />\n"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLCUDeleteAreaInfoResponse>(m).m_id, ""); }},
      {"save area answer without id fails", 1011, false, XmlAnswer("cuSaveAreaInfo", XmlBody({{"useless", ""}})),
       kCFLFailed, nullptr},
      {"relation request keeps the useless text", 1013, true, FormRequest("cuGetDeviceAreaRelation", "useless= ab "),
       0, [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(m->m_useless, "ab"); }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// Encodes one request three times with different data. The body is built anew on each call, and
// the other fields keep their values between calls.
TEST(ClientDataMessages, SaveDataBodyCarriesEveryPairAndTheWholeData) {
  CFLCUSaveDataRequest request;
  request.m_clientid = 27;
  Set(request.m_filename, "layout.xml");
  request.m_tvwallId = 2;
  request.m_taskId = 5;
  Set(request.m_desc, "wall");
  request.m_type = 1;
  // The length passed here becomes the count pair, so count=4 stands for the 4 bytes of "<a/>" and
  // not for a number of items.
  request.SetData("<a/>", 4);
  ASSERT_EQ(request.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(request), "clientid=27&filename=layout.xml&tvwallId=2&taskId=5&count=4&desc=wall&type=1&data=<a/>");

  // Without data: count 0 and an empty value last.
  request.SetData("ignored", 0);
  ASSERT_EQ(request.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(request), "clientid=27&filename=layout.xml&tvwallId=2&taskId=5&count=0&desc=wall&type=1&data=");

  // Binary data travels whole, so count matches the bytes sent.
  const std::string binary("a\0b&c=d", 7);
  request.SetData(binary.data(), static_cast<uint32_t>(binary.size()));
  ASSERT_EQ(request.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(request),
            "clientid=27&filename=layout.xml&tvwallId=2&taskId=5&count=7&desc=wall&type=1&data=" + binary);
  // The request keeps its own copy.
  EXPECT_EQ(std::string(request.Document()), binary);
}

TEST(ClientDataMessages, DocumentBodiesRefuseWhatTheyCannotCarry) {
  CFLCUSaveDataRequest request;
  // The freedom of the data pair does not extend to the texts before it: this description would
  // add a second type pair. Nothing was encoded earlier, so the body length stays 0 after the
  // refusal.
  Set(request.m_desc, "a&type=9");
  request.SetData("x", 1);
  EXPECT_EQ(request.EncodeBody(), kCFLBadArgument);
  EXPECT_EQ(request.BodyLength(), 0u);

  // A length without a document: -1, and the body built before stays.
  CFLCUModifyDevAreaRelationRequest modify;
  modify.SetData("R1", 2);
  ASSERT_EQ(modify.EncodeBody(), 0);
  // Dropping the document by hand leaves the length at 2, a state that SetData does not produce.
  // As the old body survives the failure, a caller that ignores the result would send "R1" again.
  modify.m_data.reset();
  EXPECT_EQ(modify.EncodeBody(), kCFLFailed);
  EXPECT_EQ(BodyOf(modify), "count=2&data=R1");
}

// The area fields come first and the document last, with count giving its length. The unset id
// goes out as 0.
TEST(ClientDataMessages, AreaBodies) {
  CFLCUSaveAreaInfoRequest save;
  save.m_type = 1;
  Set(save.m_attribute, "a1");
  Set(save.m_name, "Gate");
  save.m_speed = 60;
  save.m_carLimit = 5;
  save.SetData("P", 1);
  ASSERT_EQ(save.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(save), "type=1&id=0&attribute=a1&name=Gate&speed=60&carLimit=5&count=1&data=P");
  // A null document with a length is taken as no document: SetData turns the 5 into 0, so
  // EncodeBody succeeds with count=0.
  save.SetData(nullptr, 5);
  ASSERT_EQ(save.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(save), "type=1&id=0&attribute=a1&name=Gate&speed=60&carLimit=5&count=0&data=");

  // A document holding "&" and "=" ends the body unchanged.
  CFLCUModifyDevAreaRelationRequest modify;
  modify.SetData("R1", 2);
  ASSERT_EQ(modify.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(modify), "count=2&data=R1");
  // The length 16 counts the text as it stands, with "&amp;" as five characters. The document is
  // copied raw and not escaped a second time.
  modify.SetData("<a b=\"1&amp;2\"/>", 16);
  ASSERT_EQ(modify.EncodeBody(), 0);
  EXPECT_EQ(BodyOf(modify), "count=16&data=<a b=\"1&amp;2\"/>");
}

// The document answers' "size"/"xml" reader, shared by the area answers
// and the user-data answer; read from an exact-size copy.
TEST(ClientDataMessages, DocumentAnswerBody) {
  struct Case {
    const char* name;
    std::string body;
    // The value of the size pair as the peer sent it, not a measured length: the first case states
    // 10 for a document of two characters, and without the pair it stays 0.
    uint32_t size;
    std::string xml;
  } cases[] = {
      {"size and document", "size=10&xml=AB", 10, "AB"},
      {"a single pair, no NUL after it", "xml=ABC", 0, "ABC"},
      {"an empty body", "", 0, ""},
      {"the document ends at the next &", "size=9&xml=<c>a&amp;b</c>", 9, "<c>a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFLCUGetAreaPointsResponse answer;
    // Just the bytes of the body are copied and no NUL is set behind them, so the reader has to
    // take the end from its length argument. This matters most for "xml=ABC", where no "&" follows
    // the value.
    std::unique_ptr<char[]> exact(new char[c.body.size() + 1]);
    std::memcpy(exact.get(), c.body.data(), c.body.size());
    ASSERT_EQ(CFLCUGetAreaPointsResponse::DecodeBody(exact.get(), &answer, static_cast<int>(c.body.size())), 0);
    EXPECT_EQ(answer.m_size, c.size);
    // In the last case the "&" of "&amp;" ends the document, which leaves "<c>a". The rest,
    // "amp;b</c>", is passed over without an error.
    EXPECT_EQ(std::string(answer.Xml()), c.xml);
  }
  // The second answer class goes through the same reader. A null buffer is refused with -1 even
  // though a length of 4 is given, while the empty body above counts as success.
  CFLCUGetAreaInfoResponse info;
  EXPECT_EQ(CFLCUGetAreaInfoResponse::DecodeBody(nullptr, &info, 4), -1);
}

}  // namespace
