// Option documents, device reset, server management, menu rights and the
// door overtime rule.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/extended/cfl_extended_messages.h"

using namespace msgtest;

namespace {

// Option documents open with a declaration that has no encoding attribute, unlike the menu rights
// answer further down, which spells out UTF-8. Golden texts are compared byte for byte, so the two
// prefixes aren't interchangeable.
constexpr char kOptionDeclaration[] = "<?xml version=\"1.0\"?>\n";

// Parameters leave in key order and not in the order of the Set calls: Time is set first here, yet
// DevId is written first. Tabs, line feeds and the closing newline are part of the expected text.
TEST(OptionMessages, DocumentInKeyOrder) {
  CFLOption option;
  option.m_name = "AdjustTime";
  option.Set("Time", "2026-01-02 03:04:05");
  option.Set("DevId", "d&<1>");
  // Setting a key again replaces its value, so the date above must not appear and two parameters
  // remain after the round trip.
  option.Set("Time", "t");
  char buffer[CFLOption::kXmlSize];
  int32_t length = -1;
  const std::string expected = std::string(kOptionDeclaration) +
                               "<AdjustTime>\n"
                               "\t<DevId>d&amp;&lt;1&gt;</DevId>\n"
                               "\t<Time>t</Time>\n"
                               "</AdjustTime>\n";
  EXPECT_EQ(option.ToXml(buffer, &length), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(length, static_cast<int32_t>(expected.size()));

  CFLOption back;
  EXPECT_EQ(back.FromXml(buffer, static_cast<size_t>(length)), 0);
  EXPECT_EQ(back.m_name, "AdjustTime");
  EXPECT_STREQ(back.Get("DevId"), "d&<1>");
  EXPECT_STREQ(back.Get("Time"), "t");
  // A key that isn't there reads as an empty string and not as a null pointer, so Get alone can't
  // tell an absent parameter from an empty one.
  EXPECT_STREQ(back.Get("Missing"), "");
  EXPECT_EQ(back.Parameters().size(), 2u);

  CFLOption bare;
  bare.m_name = "Reboot";
  ASSERT_GT(bare.ToXml(buffer, &length), 0);
  EXPECT_EQ(std::string(buffer), std::string(kOptionDeclaration) + "<Reboot />\n");

  CFLOption unnamed;
  // Without a name there is nothing to write: ToXml returns 0 and touches neither argument. The 77
  // and the 'x' are markers that would show a stray write.
  length = 77;
  buffer[0] = 'x';
  EXPECT_EQ(unnamed.ToXml(buffer, &length), 0);
  EXPECT_EQ(length, 77);
  EXPECT_EQ(buffer[0], 'x');
}

// FromXml returns 0 for each of these texts, even the one with no element, so its result doesn't
// tell whether the text was well formed. What was parsed before an error is kept: the name Cmd and
// A = 1 survive the unclosed B.
TEST(OptionMessages, ReadsWhatParsed) {
  struct Case {
    const char* name;
    std::string text;
    std::string optionName;
    std::string value;  // of "A"
  } cases[] = {
      {"a nested element gives an empty value", "<Cmd><A><B>x</B></A></Cmd>", "Cmd", ""},
      {"CDATA", "<Cmd><A><![CDATA[1<2]]></A></Cmd>", "Cmd", "1<2"},
      {"an error after A", "<Cmd><A>1</A><B>", "Cmd", "1"},
      {"no element", "garbage", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFLOption option;
    // Reading adds to the parameters already held and doesn't clear them first, so an option that
    // is used again still carries its older keys.
    option.Set("Kept", "k");
    EXPECT_EQ(option.FromXml(c.text.data(), c.text.size()), 0);
    EXPECT_EQ(option.m_name, c.optionName);
    EXPECT_EQ(std::string(option.Get("A")), c.value);
    EXPECT_STREQ(option.Get("Kept"), "k");
  }
}

TEST(OptionMessages, GoldenMessagesAndBodyStates) {
  CFLOptionRequest request;
  Stamp(request);
  request.Option()->m_name = "GetDevStatus";
  request.Option()->Set("DevId", "D1");
  ASSERT_EQ(request.Encode(), 0);
  const std::string body = std::string(kOptionDeclaration) + "<GetDevStatus>\n\t<DevId>D1</DevId>\n</GetDevStatus>\n";
  const std::string wire = "POST http://10.0.0.1:9000/cuOption HTTP/1.1\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nContent-Type: text/xml\r\n" + AsynchLine("cuOption") +
                           "\r\n" + body;
  EXPECT_EQ(Output(request), wire);
  // Both directions share the number 2023; the flag picks the request when true and the answer
  // when false.
  orb::DRef<CFLMessage> parsed = Create(2023, true);
  ASSERT_EQ(Decode(*parsed, wire), static_cast<int>(wire.size()));
  EXPECT_STREQ(As<CFLOptionRequest>(parsed).Option()->Get("DevId"), "D1");

  CFLOptionResponse answer;
  Stamp(answer);
  answer.Option()->m_name = "GetDevStatus";
  answer.Option()->Set("Status", "1");
  ASSERT_EQ(answer.Encode(), 0);
  const std::string answerBody =
      std::string(kOptionDeclaration) + "<GetDevStatus>\n\t<Status>1</Status>\n</GetDevStatus>\n";
  EXPECT_EQ(Output(answer), XmlAnswer("cuOption", answerBody));

  CFLOptionRequest empty;
  Stamp(empty);
  ASSERT_EQ(empty.Encode(), 0);
  // An option without a name gives an empty body and still encodes. FormRequest writes a form's
  // content type, so the 24 characters of "application/octet-stream" are swapped for text/xml, the
  // type options travel under.
  EXPECT_EQ(Output(empty), FormRequest("cuOption", "").replace(
                               FormRequest("cuOption", "").find("application/octet-stream"), 24, "text/xml"));

  // 100 announced, 40 arrived.
  const std::string head = "Content-Length: 100\r\n";
  const std::string partialAnswer = "HTTP/1.1 200 OK\r\n" + head + AsynchLine("cuOption") + "\r\n" + std::string(40, 'x');
  const std::string partialRequest = "POST http://h:1/cuOption HTTP/1.1\r\n" + head + AsynchLine("cuOption") + "\r\n" +
                                     std::string(40, 'x');
  // The same shortage of 60 bytes is reported by direction: an answer gives kCFLShortBody, a
  // request plain kCFLFailed. Code that tells a short body from other failures can do so for the
  // answer alone.
  EXPECT_EQ(Decode(*Create(2023, false), partialAnswer), kCFLShortBody);
  EXPECT_EQ(Decode(*Create(2023, true), partialRequest), kCFLFailed);
}

TEST(OptionMessages, DocumentsPastTheBodyAreRefused) {
  CFLOption option;
  option.m_name = "Big";
  option.Set("V", std::string(9000, 'v').c_str());
  char buffer[CFLOption::kXmlSize];
  int32_t length = 0;
  size_t whole = 0;
  // ToXml cuts the text to 8191 characters and a NUL. The third argument receives the length
  // before the cut, which is how a caller can tell a cut document from one that fits.
  EXPECT_EQ(option.ToXml(buffer, &length, &whole), 8191);
  EXPECT_EQ(length, 8191);
  EXPECT_EQ(buffer[8191], '\0');
  EXPECT_GT(whole, 9000u);

  CFLOptionRequest request;
  Stamp(request);
  request.Option()->m_name = "Big";
  request.Option()->Set("V", std::string(9000, 'v').c_str());
  // Encode refuses instead of sending the cut XML, which would lack its closing tags, and it
  // leaves no output behind.
  EXPECT_EQ(request.Encode(), kCFLFailed);
  EXPECT_EQ(request.Http().m_outputLength, 0);
}

TEST(DeviceResetMessages, Golden) {
  const GoldenCase cases[] = {
      {"reset a channel", 2021, true,
       Fill<CFLCUResetDeviceRequest>([](CFLCUResetDeviceRequest& m) {
         Set(m.m_id, "d");
         m.m_channelno = 2;
         m.m_command = 1;
       }),
       FormRequest("cuResetDevice", "id=d&channelno=2&command=1")},
      {"reset answer", 2021, false, Nothing(), XmlAnswer("cuResetDevice", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
  // An empty body element is enough for this answer, whereas the answer to deleting a scheme fails
  // on the same text. The null last member means that no field is checked afterwards.
  CheckDecode({"reset answer without useless", 2021, false,
               XmlAnswer("cuResetDevice", std::string(kXmlDeclaration) + "<body />\n"), 0, nullptr});
}

TEST(ServerManagementMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"server description: the domain last", 2024, true,
       Fill<CFLGetServerDescRequest>([](CFLGetServerDescRequest& m) {
         m.m_serverCode = 7;
         m.m_serverType = 4;
         m.m_domainID = "d1";
       }),
       FormRequest("GetServerDesc", "serverCode=7&serverType=4&domainID=d1")},
      {"server description answer", 2024, false, Nothing(), FramingAnswer("GetServerDesc")},
      {"servers' status: level first, an empty domain still sent", 2025, true,
       Fill<CFLGetServersStatusRequest>([](CFLGetServersStatusRequest& m) { m.m_level = -1; }),
       FormRequest("GetServersStatus", "level=-1&domainID=")},
      {"servers' status answer", 2025, false, Nothing(), FramingAnswer("GetServersStatus")},
      {"status report: the sender's body", 2026, true, Nothing(), FormRequest("ReportServerStatus", "")},
      {"restart", 2027, true,
       Fill<CFLRestartServerRequest>([](CFLRestartServerRequest& m) {
         m.m_serverCode = 7;
         m.m_serverType = 4;
         m.m_domainID = "d1";
       }),
       FormRequest("RestartServer", "serverCode=7&serverType=4&domainID=d1")},
      {"restart answer", 2027, false, Nothing(), FramingAnswer("RestartServer")},
      {"redirect servers", 2028, true,
       Fill<CFLFunGetServerListRequest>([](CFLFunGetServerListRequest& m) { m.m_type = 12; }),
       FormRequest("GetRedirectServerList", "type=12")},
      {"redirect servers answer", 2028, false, Nothing(), FramingAnswer("GetRedirectServerList")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  // A missing number reads as 0 and isn't an error. The domain comes back with its 300 characters,
  // so no array of 256 limits it.
  CheckDecode({"a description without serverCode reads 0", 2024, true,
               FormRequest("GetServerDesc", "serverType=4&domainID=" + std::string(300, 'd')), 0,
               [](orb::DRef<CFLMessage>& m) {
                 EXPECT_EQ(As<CFLGetServerDescRequest>(m).m_serverCode, 0);
                 EXPECT_EQ(As<CFLGetServerDescRequest>(m).m_domainID.GetLength(), 300);
               }});

  // A domain naming another server, and one too long for the body: refused,
  // never sent with a Content-Length the body does not hold.
  CFLRestartServerRequest other;
  Stamp(other);
  other.m_serverCode = 7;
  other.m_domainID = "d1&serverCode=9";
  // Refusal for content gives kCFLBadArgument, refusal for size kCFLFailed as in the case below,
  // so the two causes can be told apart.
  EXPECT_EQ(other.Encode(), kCFLBadArgument);
  CFLGetServersStatusRequest huge;
  Stamp(huge);
  huge.m_domainID = std::string(9000, 'd').c_str();
  EXPECT_EQ(huge.Encode(), kCFLFailed);
  EXPECT_EQ(huge.Http().m_outputLength, 0);
}

TEST(MenuRightMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"menu rights of user 12", 2015, true,
       Fill<CFLCUGetMenuRightRequest>([](CFLCUGetMenuRightRequest& m) { Set(m.m_userId, "12"); }),
       FormRequest("getMenuRight", "userId=12")},
      {"menu rights answer", 2015, false,
       Fill<CFLCUGetMenuRightResponse>([](CFLCUGetMenuRightResponse& m) { m.m_types = {3, 5, -9}; }),
       XmlAnswer("getMenuRight", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<type>3</type>\n"
                                 "\t<type>5</type>\n\t<type>-9</type>\n</body>\n")},
      {"door rule: 64-bit times", 2014, true,
       Fill<CFLDoorOvertimeRuleRequest>([](CFLDoorOvertimeRuleRequest& m) {
         m.m_level1 = 1;
         m.m_level5 = -1;
         // 4294967296 is 2^32 and would become 0 if the time were cut to 32 bits; the -2 shows
         // that times are signed. Levels and times left unset go out as 0.
         m.m_time1 = 4294967296ll;
         m.m_time5 = -2;
       }),
       FormRequest("doorOvertimeRule", "level1=1&level2=0&level3=0&level4=0&level5=-1&time1=4294967296&time2=0&"
                                       "time3=0&time4=0&time5=-2")},
      {"door rule answer", 2014, false, Nothing(), FramingAnswer("doorOvertimeRule")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  // Text that isn't XML and a body of no bytes both decode with success and an empty list, so the
  // result doesn't tell an unreadable answer from one without menus.
  const DecodeCase decodes[] = {
      {"not XML: no menus", 2015, false, XmlAnswer("getMenuRight", "type=3"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_TRUE(As<CFLCUGetMenuRightResponse>(m).m_types.empty()); }},
      {"an empty body: no menus", 2015, false, FramingAnswer("getMenuRight"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_TRUE(As<CFLCUGetMenuRightResponse>(m).m_types.empty()); }},
      {"door rule without level3", 2014, true, FormRequest("doorOvertimeRule", "level1=5&level3=&time2=7"), 0,
       [](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(As<CFLDoorOvertimeRuleRequest>(m).m_level1, 5);
         EXPECT_EQ(As<CFLDoorOvertimeRuleRequest>(m).m_level3, 0);
         EXPECT_EQ(As<CFLDoorOvertimeRuleRequest>(m).m_time2, 7);
       }},
  };
  for (const DecodeCase& c : decodes) CheckDecode(c);

  CFLCUGetMenuRightResponse many;
  Stamp(many);
  // Each entry takes 21 bytes: a tab, the opening tag, six digits, the closing tag and a line
  // feed. A thousand of them make 21000 bytes, far more than the body holds.
  many.m_types.assign(1000, 123456);
  EXPECT_EQ(many.Encode(), kCFLFailed);
}

}  // namespace
