// Fingerprint, interrogation record and web cascade messages.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/messages/extended/cfl_extended_messages.h"

using namespace msgtest;

namespace {

// Covers both directions: the request is a plain form whose values go out unescaped, as the blank
// in "d 1" shows, while the answer is XML, where "<" has to become "&lt;".
TEST(FingerprintMessages, TextsTravelWhole) {
  // Long enough to show that rid is not held to a small fixed width; the 9000 characters further
  // down are past what a request can carry.
  const std::string longRid(5000, 'r');
  const GoldenCase cases[] = {
      {"fingerprint request", 2000, true,
       Fill<CFLGetDactylogramRequest>([&](CFLGetDactylogramRequest& m) {
         m.m_rid = longRid;
         m.m_did = "d 1";
       }),
       FormRequest("GetDactylogram", "rid=" + longRid + "&did=d 1")},
      {"fingerprint answer: str only", 2000, false,
       Fill<CFLGetDactylogramResponse>([](CFLGetDactylogramResponse& m) { m.m_str = "a<b"; }),
       XmlAnswer("GetDactylogram", XmlBody({{"str", "a&lt;b"}}))},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  const std::string partial = std::string(kXmlDeclaration) + "<body>" + std::string(64, ' ');
  // Each case gives a label, the code, the request flag, the raw input, the expected result and a
  // check on the decoded fields. An expected 0 stands for success; cases that must fail have no
  // check. A body with 100 of its stated 200 bytes gives kCFLShortBody, so it can be told apart
  // from a complete body that is not XML, which gives kCFLFailed.
  const DecodeCase decodes[] = {
      {"did before rid, blanks around", 2000, true, FormRequest("GetDactylogram", " did = D & rid = R "), 0,
       [](orb::DRef<CFLMessage>& m) {
         // Keys are matched by name, not position, and blanks around both key and value are
         // dropped: " rid = R " yields "R".
         EXPECT_EQ(As<CFLGetDactylogramRequest>(m).m_rid, "R");
         EXPECT_EQ(As<CFLGetDactylogramRequest>(m).m_did, "D");
       }},
      {"no str leaves it", 2000, false, XmlAnswer("GetDactylogram", std::string(kXmlDeclaration) + "<body />\n"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLGetDactylogramResponse>(m).m_str, ""); }},
      {"a body still arriving", 2000, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n" + AsynchLine("GetDactylogram") + "\r\n" + std::string(100, ' '),
       kCFLShortBody, nullptr},
      {"not XML", 2000, false, XmlAnswer("GetDactylogram", "str=1"), kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : decodes) CheckDecode(c);

  CFLGetDactylogramRequest huge;
  Stamp(huge);
  // An oversized rid makes Encode fail as a whole; it is not shortened to fit.
  huge.m_rid.assign(9000, 'r');
  EXPECT_EQ(huge.Encode(), kCFLFailed);
}

// These forms close every pair with "&", the last one included, and write empty texts as
// "caseId=&" instead of leaving them out. The expected strings must keep that final "&", unlike
// the fingerprint form above.
TEST(InterrogationMessages, EveryPairEndsInAmpersand) {
  // elecNoteLen is derived from the note as its length plus one: no note gives 1, and the nine
  // characters of "note text" give 10. In these forms the numbers come first and the texts follow.
  const GoldenCase cases[] = {
      {"case query", 2004, true,
       Fill<CFLCUQueryInterrogationCaseInfoRequest>([](CFLCUQueryInterrogationCaseInfoRequest& m) {
         m.m_begintime = 1;
         m.m_endtime = 2;
         m.m_dbOperator = 3;
         Set(m.m_caseName, "theft");
       }),
       FormRequest("queryInterrogationCase", "begintime=1&endtime=2&dbOperator=3&caseId=&interrogateName=&"
                                             "caseName=theft&interrogateType=&interrogateDep=&interrogateAddr=&"
                                             "caseUnderTaker=&caseReason=&interrogatePerson=&")},
      {"case query answer: a large message", 2004, false, Nothing(), FramingAnswer("queryInterrogationCase")},
      {"a case", 2005, true,
       Fill<CFLCUSaveInterrogationCaseInfoRequest>([](CFLCUSaveInterrogationCaseInfoRequest& m) {
         m.m_id = 1;
         m.m_dbOperator = 2;
       }),
       FormRequest("interrogationCase",
                   "id=1&dbOperator=2&caseId=&caseName=&caseReason=&caseDep=&caseUnderTaker=&caseRemark=&")},
      {"a case answer", 2005, false, Nothing(), FramingAnswer("interrogationCase")},
      {"a person: sex -1", 2006, true,
       Fill<CFLCUSaveInterrogationPersonInfoRequest>([](CFLCUSaveInterrogationPersonInfoRequest& m) {
         m.m_id = 4;
         m.m_age = 30;
         // Written as unsigned 32-bit, so -1 becomes 4294967295; the decode case below reads that
         // value back as -1.
         m.m_sex = -1;
         Set(m.m_name, "Li");
       }),
       FormRequest("interrogationPerson", "id=4&age=30&sex=4294967295&dbOperator=0&caseId=&name=Li&type=&")},
      {"an interrogation without a note", 2007, true, Nothing(),
       FormRequest("interrogationInfo", "id=0&interrogateSeq=0&begintime=0&endtime=0&elecNoteLen=1&"
                                        "interrogateRoomId=0&dbOperator=0&caseId=&interrogateType=&interrogateAddr=&"
                                        "interrogateName=&interrogateDep=&interrogatePerson=&notePerson=&"
                                        "recordPerson=&cdId=&elecNote=&")},
      {"an interrogation with a note", 2007, true,
       Fill<CFLCUSaveInterrogationInfoRequest>(
           [](CFLCUSaveInterrogationInfoRequest& m) { m.m_elecNote = "note text"; }),
       FormRequest("interrogationInfo", "id=0&interrogateSeq=0&begintime=0&endtime=0&elecNoteLen=10&"
                                        "interrogateRoomId=0&dbOperator=0&caseId=&interrogateType=&interrogateAddr=&"
                                        "interrogateName=&interrogateDep=&interrogatePerson=&notePerson=&"
                                        "recordPerson=&cdId=&elecNote=note text&")},
      {"an interrogation answer", 2007, false, Nothing(), FramingAnswer("interrogationInfo")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  // Five times the elecNoteLen of 10 stated in the case below, so trusting the stated length would
  // visibly cut it.
  const std::string note(50, 'n');
  const DecodeCase decodes[] = {
      {"sex 4294967295 reads -1", 2006, true, FormRequest("interrogationPerson", "sex=4294967295&"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUSaveInterrogationPersonInfoRequest>(m).m_sex, -1); }},
      {"a reason of 300 keeps 255", 2004, true, FormRequest("queryInterrogationCase", "caseReason=" + std::string(300, 'r')),
       0,
       [](orb::DRef<CFLMessage>& m) {
         // A text too long for its field is cut and decoding still succeeds. Measuring 255 with
         // strlen also shows that the cut text is terminated.
         EXPECT_EQ(std::strlen(As<CFLCUQueryInterrogationCaseInfoRequest>(m).m_caseReason), 255u);
       }},
      // The peer's elecNoteLen never sizes anything: the note is what came.
      {"a note longer than its stated length", 2007, true,
       FormRequest("interrogationInfo", "elecNoteLen=10&elecNote=" + note + "&"), 0,
       [&](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(As<CFLCUSaveInterrogationInfoRequest>(m).m_elecNote, note);
         // The length is recomputed from the note received, 50 + 1 = 51, and replaces the 10 that
         // was sent. Likewise "abc" sent with a length of 0 gives 4.
         EXPECT_EQ(As<CFLCUSaveInterrogationInfoRequest>(m).m_elecNoteLen, 51u);
       }},
      {"a note with a length of 0", 2007, true, FormRequest("interrogationInfo", "elecNoteLen=0&elecNote=abc&"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUSaveInterrogationInfoRequest>(m).m_elecNoteLen, 4u); }},
      {"a note without its length", 2007, true, FormRequest("interrogationInfo", "elecNote=abc&"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUSaveInterrogationInfoRequest>(m).m_elecNote, "abc"); }},
  };
  for (const DecodeCase& c : decodes) CheckDecode(c);
}

// A web post as it goes on the wire: no port, the web form content type.
std::string WebPost(const std::string& path, const std::string& operation, const std::string& body) {
  // Content-Length counts the bytes of the body, 0 when it is empty. AsynchLine has to bring its
  // own line end, so that the "\r\n" after it forms the blank line that ends the headers.
  return "POST http://" + std::string(kHost) + path + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n" + AsynchLine(operation) + "\r\n" +
         body;
}

// Runs the encoder alone, without a message around it. One input byte can grow to three
// characters, so the 256-byte buffer has room for any text of up to 85 bytes.
std::string Encoded(std::string_view text) {
  char buffer[256];
  protocol::HTTPTextWriter out(buffer, sizeof(buffer));
  CFLWebPost::AppendPercentEncoded(out, text);
  // The result is taken by pointer and length, so it doesn't depend on a terminator in the buffer.
  return std::string(out.Data(), out.Length());
}

// These messages have no form of their own: the caller places a body and Encode puts the request
// line and headers around it. Code 365 is absent because deleteOrganization builds its body from
// fields, as the next test shows.
TEST(WebCascadeMessages, PostsGoToTheirPathWithoutAPort) {
  struct Case {
    // The code picks the class through Create, the operation goes into the AsynchLine header, and
    // the path goes into the request line.
    uint32_t code;
    const char* operation;
    const char* path;
  } presets[] = {
      {360, "addAllOrganization", "/admin/cascade_addAllOrg.action"},
      {361, "addOrganization", "/admin/cascade_addOrg.action"},
      {362, "addAllDevice", "/admin/cascade_addAllDev.action"},
      {363, "addDevice", "/admin/cascade_addDev.action"},
      {364, "modifyOrganization", "/admin/cascade_modifyOrg.action"},
      {366, "modifyDevice", "/admin/cascade_modifyDev.action"},
      {2016, "webLinkedResource", "/admin/cascade_linkedResource.action"},
      {2017, "webAddAllLinkedDev", "/admin/cascade_addAllLinkedDev.action"},
      {2018, "webAddLinkedDev", "/admin/cascade_addLinkedDev.action"},
      {2019, "webModifyLinkedDev", "/admin/cascade_modifyLinkedDev.action"},
      {2020, "webDeleteLinkedDev", "/admin/cascade_deleteLinkedDev.action"},
  };
  for (const Case& c : presets) {
    SCOPED_TRACE(c.operation);
    // With no body placed, the post must still be complete, with Content-Length: 0 and nothing
    // after the blank line.
    orb::DRef<CFLMessage> empty = Create(c.code, true);
    Stamp(*empty);
    ASSERT_EQ(empty->Encode(), 0);
    EXPECT_EQ(Output(*empty), WebPost(c.path, c.operation, ""));

    orb::DRef<CFLMessage> placed = Create(c.code, true);
    Stamp(*placed);
    const std::string body = "orgCode=001&name=East";
    // The body has to be set before Encode, and it goes out byte for byte. Its "&" and "=" are not
    // escaped, so a caller must encode the values beforehand.
    ASSERT_EQ(placed->Http().SetBody(body.data(), static_cast<int32_t>(body.size())), 0);
    ASSERT_EQ(placed->Encode(), 0);
    EXPECT_EQ(Output(*placed), WebPost(c.path, c.operation, body));
    orb::DRef<CFLMessage> back = Create(c.code, true);
    // Decode returns the number of bytes it used, which here must be the entire post.
    ASSERT_EQ(Decode(*back, Output(*placed)), static_cast<int>(Output(*placed).size()));
    EXPECT_EQ(back->Http().BodyView(), body);
  }
}

// The bodies here are made from the message's own fields, and each form has its own key order:
// deleteOrganization starts with sessionId, the other two with domainId.
TEST(WebCascadeMessages, OwnFormsArePercentEncoded) {
  CFLWebDeleteOrganizationRequest org;
  Stamp(org);
  org.m_sessionId = 5;
  org.m_domainId = 1;
  Set(org.m_orgCode, "001002");
  ASSERT_EQ(org.Encode(), 0);
  EXPECT_EQ(Output(org),
            WebPost("/admin/cascade_deleteOrg.action", "deleteOrganization", "sessionId=5&domainId=1&orgCode=001002"));

  CFLWebDeleteDeviceRequest device;
  Stamp(device);
  device.m_sessionId = 5;
  device.m_domainId = 1;
  // Unescaped, this code would add a second sessionId pair to the form. With "&" as %26 and "=" as
  // %3D it stays a single deviceCode value.
  Set(device.m_deviceCode, "D1&sessionId=9");
  ASSERT_EQ(device.Encode(), 0);
  EXPECT_EQ(Output(device), WebPost("/admin/cascade_deleteDev.action", "deleteDevice",
                                    "domainId=1&sessionId=5&deviceCode=D1%26sessionId%3D9"));

  CFLWebChangeChnOwerRequest owner;
  Stamp(owner);
  // A blank becomes %20 rather than "+", a real "+" becomes %2B, and "%" itself becomes %25, so a
  // form decoder gets back exactly "C 1+2%".
  Set(owner.m_channelId, "C 1+2%");
  ASSERT_EQ(owner.Encode(), 0);
  EXPECT_EQ(Output(owner), WebPost("/admin/cascade_changeChnOwer.action", "changeChannelOwer",
                                   "domainId=0&sessionId=0&channelId=C%201%2B2%25"));

  // What a web server's form decoder gives back, known encodings.
  const struct {
    // Held as std::string so that a zero byte can be part of the text. The last entry passes its
    // length of 3, since a plain literal would stop before the "\0". Multi-byte UTF-8 characters
    // are encoded byte by byte, so one such character gives three escapes.
    std::string text;
    std::string encoded;
  } known[] = {
      {"AZaz09-._~", "AZaz09-._~"}, {"a b", "a%20b"},      {"&=%+", "%26%3D%25%2B"},
      {"/?#", "%2F%3F%23"},         {"\xE4\xB8\xAD", "%E4%B8%AD"}, {std::string("\r\n\0", 3), "%0D%0A%00"},
  };
  for (const auto& k : known) EXPECT_EQ(Encoded(k.text), k.encoded) << k.encoded;
}

// Most web answers are copied into a short m_result text. Longer ones are cut without an error,
// and an empty body is valid and leaves "".
TEST(WebCascadeMessages, AnswersKeepFifteenCharacters) {
  const std::string forty(40, 'r');
  // The short answer states 40 bytes but brings 2, and these messages report that as kCFLFailed,
  // not as the kCFLShortBody seen for the fingerprint answer. Code 2016 differs again: its body
  // stays in Http() for the caller to read.
  const DecodeCase cases[] = {
      {"a 40-character answer", 365, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n" + AsynchLine("deleteOrganization") + "\r\n" + forty, 0,
       [&](orb::DRef<CFLMessage>& m) {
         // Of the 40 characters received, the first 15 are kept and the result is still success.
         EXPECT_EQ(std::string(As<CFLWebDeleteOrganizationResponse>(m).m_result), forty.substr(0, 15));
       }},
      {"an empty answer", 2020, false, FramingAnswer("webDeleteLinkedDev"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLWebDeleteLinkedDeviceResponse>(m).m_result, ""); }},
      {"a short answer", 360, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n" + AsynchLine("addAllOrganization") + "\r\nok", kCFLFailed,
       nullptr},
      {"the linked resources answer is raw", 2016, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + AsynchLine("webLinkedResource") + "\r\nok", 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(m->Http().BodyView(), "ok"); }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

}  // namespace
