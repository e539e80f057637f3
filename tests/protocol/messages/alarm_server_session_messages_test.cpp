// Alarm-server session messages: login, scheme upload, scheme change
// notice and the alarm reports that the server pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// An array rather than a pointer, so that sizeof less the closing NUL gives the 16 bytes of the
// document. It lives as long as the program, which matters because the upload message keeps a
// pointer to the text and reads it after the fill function has returned.
const char kScheme[] = "<Scheme id=\"4\"/>";

// Rows have the form name, operation code, request or answer, fill function, wire text. The first
// row writes out the head for a form of 17 characters, "Expires=0&Param=0". Nothing() rows show
// what a newly made message sends.
TEST(AlarmServerSessionMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"login with its defaults", 318, true, Nothing(),
       "POST http://10.0.0.1:9000/Login HTTP/1.1\r\n"
       "Content-Length: 17\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=Login&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "Expires=0&Param=0"},
      {"login with values", 318, true, Fill<CFLLoginRequest>([](CFLLoginRequest& m) {
         m.m_Expires = 60;
         m.m_Param = 4294967295u;
       }),
       FormRequest("Login", "Expires=60&Param=4294967295")},
      {"login answer", 318, false, Nothing(), XmlAnswer("Login", ResultOnlyBody())},
      {"scheme upload: prefix, then the document", 312, true,
       Fill<CFLSetAlarmEnableRequest>([](CFLSetAlarmEnableRequest& m) {
         // The size passed here is the one that appears in the prefix, "size=16&xml=". A failed
         // ASSERT leaves this lambda alone, and the golden comparison still runs afterwards.
         ASSERT_EQ(m.EncodeBody(reinterpret_cast<const uint8_t*>(kScheme), sizeof(kScheme) - 1), 0);
       }),
       FormRequest("SetAlarmEnable", std::string("size=16&xml=") + kScheme)},
      {"scheme upload answer", 312, false, Nothing(),
       XmlAnswer("SetAlarmEnable", ResultOnlyBody())},
      {"scheme change: a scheme id past 32 bits", 311, true,
       Fill<CFLNotifyAlarmSchemeChangeRequest>([](CFLNotifyAlarmSchemeChangeRequest& m) {
         // This is 2 to the power 33, plus 1. Kept in 32 bits it would shrink to 1, so the row
         // fails if the id is narrowed on the way out.
         m.m_SchemeID = 8589934593;
         m.m_NotifyType = 1;
         m.m_State = 2;
       }),
       FormRequest("NotifyAlarmSchemeChange", "SchemeID=8589934593&NotifyType=1&State=2")},
      {"scheme change: a negative scheme id", 311, true,
       Fill<CFLNotifyAlarmSchemeChangeRequest>(
           [](CFLNotifyAlarmSchemeChangeRequest& m) { m.m_SchemeID = -5; }),
       FormRequest("NotifyAlarmSchemeChange", "SchemeID=-5&NotifyType=0&State=0")},
      {"scheme change answer", 311, false, Nothing(),
       XmlAnswer("NotifyAlarmSchemeChange", ResultOnlyBody())},
      {"alarm report: framing only", 313, true, Nothing(), FramingRequest("ReportAlarm")},
      {"alarm report answer", 313, false, Nothing(), XmlAnswer("ReportAlarm", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Tells apart two outcomes: kCFLShortBody when fewer bytes have arrived than the head promises,
// and kCFLFailed when the body is complete but cannot be read as a result.
TEST(AlarmServerSessionMessages, ResultAnswersWaitForAShortBody) {
  // Promises 100 body bytes and brings 50 blanks. The same text serves the login and the report
  // answer, though its operation line names Login.
  const std::string shortBody = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n" + AsynchLine("Login") +
                                "\r\n" + std::string(50, ' ');
  // In the row that reads useless, "abcdef" comes back as "abc": the field keeps three characters
  // and the rest is dropped without an error. A body that lacks the element altogether fails.
  const DecodeCase cases[] = {
      {"login answer: 50 of 100 bytes", 318, false, shortBody, kCFLShortBody, nullptr},
      {"login answer without useless", 318, false,
       XmlAnswer("Login", std::string(kXmlDeclaration) + "<body />\n"), kCFLFailed, nullptr},
      {"login answer that is not XML", 318, false, XmlAnswer("Login", "<body>"), kCFLFailed,
       nullptr},
      {"report answer: 50 of 100 bytes", 313, false, shortBody, kCFLShortBody, nullptr},
      {"report answer reads useless", 313, false,
       XmlAnswer("ReportAlarm", XmlBody({{"useless", "abcdef"}})), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(m->m_useless, "abc"); }},
      {"scheme change read back signed", 311, true,
       FormRequest("NotifyAlarmSchemeChange", "SchemeID=-8589934593"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The negative twin of the id in the golden table; cut to 32 bits it would read -1.
         EXPECT_EQ(As<CFLNotifyAlarmSchemeChangeRequest>(m).m_SchemeID, -8589934593);
       }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

TEST(AlarmServerSessionMessages, SchemeUploadBorrowsItsDocument) {
  CFLSetAlarmEnableRequest upload;
  // A null pointer is accepted as long as the size is 0, and still yields a complete prefix.
  EXPECT_EQ(upload.EncodeBody(nullptr, 0), 0);
  EXPECT_EQ(upload.BodyPrefix(), "size=0&xml=");

  // A null document of a size is refused and the old prefix stays.
  EXPECT_EQ(upload.EncodeBody(nullptr, 10), kCFLFailed);
  EXPECT_EQ(upload.BodyPrefix(), "size=0&xml=");
  EXPECT_EQ(upload.m_size, 0u);

  // A document past the 8192 bytes of a text message: the head says the
  // whole length, the output holds the head only, and the document is the
  // caller's, not a copy.
  const std::string large(20000, 'x');
  Stamp(upload);
  // The document has to stay alive and unchanged while the message uses it, since the bytes remain
  // in the caller's memory. Here large outlives the last use of upload.
  ASSERT_EQ(upload.EncodeBody(reinterpret_cast<const uint8_t*>(large.data()),
                              static_cast<uint32_t>(large.size())),
            0);
  EXPECT_EQ(upload.BodyPrefix(), "size=20000&xml=");
  // Compares addresses, not contents: equal text at another address would mean a copy had been
  // made.
  EXPECT_EQ(upload.Document().data(), large.data());
  ASSERT_EQ(upload.Encode(), 0);
  // The prefix "size=20000&xml=" is 15 characters, so the head announces 20015 bytes.
  EXPECT_EQ(upload.Http().m_contentLength, static_cast<int32_t>(15 + large.size()));
  // Neither prefix nor document counts as body held by the message itself.
  EXPECT_EQ(upload.Http().m_bodyLength, 0);
  // The expected request is built in full first, because the head depends on the length of a body
  // that the message does not hold.
  const std::string wire = FormRequest("SetAlarmEnable", "size=20000&xml=" + large);
  // The 4 keeps the blank line that ends the head.
  const std::string head = wire.substr(0, wire.find("\r\n\r\n") + 4);
  // This length covers head, prefix and document together, more than m_output holds for a document
  // of this size. That is why the next comparison takes head.size() bytes.
  EXPECT_EQ(upload.Http().m_outputLength, static_cast<int32_t>(wire.size()));
  EXPECT_EQ(std::string(upload.Http().m_output, head.size()), head);
}

// The 16 pairs of an alarm report.
std::vector<std::string> ReportPairs() {
  // Positions matter: the pair tests replace entries by index, counted from 0, so 3 is Channel, 8
  // Time, 11 Message, 12 count, 13 data and 15 picData.
  return {"AlarmID=a-1",  "DeviceID=dev-1",    "DeviceName= Gate ",
          "Channel=3",    "ChannelName=north", "Coding=c9",
          "Type=7",       "Status=1",          "Time=-1",
          "DeviceType=2", "AlarmLevel=16",     "Message=door open",
          "count=1",      "data=YWJj",         "picDataLen=4",
          "picData=YQ=="};
}

// Puts "&" between pairs and none at either end. An empty pair therefore shows as "&&": "a=1", ""
// and "b=2" give "a=1&&b=2".
std::string Join(const std::vector<std::string>& pairs) {
  std::string body;
  for (size_t i = 0; i < pairs.size(); ++i) body += (i == 0 ? "" : "&") + pairs[i];
  return body;
}

// The buffer is freed on return, so whatever the tests look at afterwards has to be held by the
// report itself.
int Read(CFLReportAlarmRequest& report, const std::string& body) {
  // An exact-size copy: the reader must not need a NUL after the body.
  std::unique_ptr<char[]> exact(new char[body.size() + 1]);
  std::memcpy(exact.get(), body.data(), body.size());
  return report.DecodeBody(exact.get(), static_cast<uint32_t>(body.size()));
}

// Lets decoded bytes be compared with string literals. The length comes from the vector, so a zero
// byte would not end the text early.
std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(AlarmServerSessionMessages, AlarmReportReadsItsSixteenPairs) {
  CFLReportAlarmRequest report;
  ASSERT_EQ(Read(report, Join(ReportPairs())), 0);
  EXPECT_EQ(report.m_AlarmID, "a-1");
  EXPECT_EQ(report.m_DeviceID, "dev-1");
  EXPECT_EQ(report.m_DeviceName, " Gate ");  // values are not trimmed
  EXPECT_EQ(report.m_Channel, 3u);
  EXPECT_EQ(report.m_ChannelName, "north");
  EXPECT_EQ(report.m_Coding, "c9");
  EXPECT_EQ(report.m_Type, 7u);
  EXPECT_EQ(report.m_Status, 1u);
  EXPECT_EQ(report.m_Time, -1);
  EXPECT_EQ(report.m_DeviceType, 2u);
  EXPECT_EQ(report.m_AlarmLevel, 16u);
  EXPECT_EQ(report.m_Message, "door open");
  // Base64: the four characters YWJj give three bytes, and in the picture YQ== gives one, its two
  // fill characters adding nothing.
  EXPECT_EQ(Bytes(report.m_alarmData), "abc");
  EXPECT_EQ(Bytes(report.m_picture), "a");
  // The undivided body is kept beside the fields, exactly as received.
  EXPECT_EQ(report.m_bodyText, Join(ReportPairs()));

  // The same pairs in another order give the same fields.
  std::vector<std::string> reversed = ReportPairs();
  // Reversal puts data ahead of count, yet count decides whether the data is decoded. The reader
  // can therefore make that decision only once it has seen both pairs.
  std::reverse(reversed.begin(), reversed.end());
  CFLReportAlarmRequest other;
  ASSERT_EQ(Read(other, Join(reversed)), 0);
  EXPECT_EQ(other.m_AlarmID, report.m_AlarmID);
  EXPECT_EQ(other.m_DeviceName, report.m_DeviceName);
  EXPECT_EQ(other.m_Time, report.m_Time);
  EXPECT_EQ(other.m_Message, report.m_Message);
  EXPECT_EQ(other.m_alarmData, report.m_alarmData);
  EXPECT_EQ(other.m_picture, report.m_picture);
}

TEST(AlarmServerSessionMessages, AlarmReportPairsAndValues) {
  // Starts from the sixteen good pairs and changes a few. The check is left null where the result
  // says enough.
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, std::string>> replace;  // pair index, new pair
    std::string extra;                                    // appended to the body
    int result;
    std::function<void(const CFLReportAlarmRequest&)> check;
  };
  // The first fifteen pairs end at an "&"; the sixteenth takes the rest of the body, whatever its
  // key. A pair without "=" still counts towards the sixteen, whereas an empty one fails the whole
  // body. In the row with "+---" the values 62, 63, 63, 63 are six bits apiece and join to the 24
  // bits fb ff ff. Five characters of data decode to nothing, but the report still succeeds.
  const Case cases[] = {
      {"blanks around a key",
       {{3, " Channel =5"}},
       "",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_EQ(r.m_Channel, 5u); }},
      {"a number without digits reads 0",
       {{3, "Channel=abc"}},
       "",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_EQ(r.m_Channel, 0u); }},
      {"a time past 32 bits",
       {{8, "Time=1700000000000"}},
       "",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_EQ(r.m_Time, 1700000000000); }},
      {"count 0 leaves the data undecoded",
       {{12, "count=0"}},
       "",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_TRUE(r.m_alarmData.empty()); }},
      {"data of a length not a multiple of 4",
       {{13, "data=YWJjZ"}},
       "",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_TRUE(r.m_alarmData.empty()); }},
      {"'+' is 62 and '-' is 63",
       {{13, "data=+---"}},
       "",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_EQ(Bytes(r.m_alarmData), "\xfb\xff\xff"); }},
      {"two fill characters",
       {{13, "data=YWI="}},
       "",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_EQ(Bytes(r.m_alarmData), "ab"); }},
      {"the 16th pair runs to the end",
       {{15, "picData=YWJj"}},
       "&ZGV",
       0,
       [](const CFLReportAlarmRequest& r) {
         // The value is "YWJj&ZGV", eight characters and so two groups of four. The first gives
         // "abc"; the second contains the "&", so its three bytes are counted but not compared.
         EXPECT_EQ(Bytes(r.m_picture).substr(0, 3), "abc");
         EXPECT_EQ(r.m_picture.size(), 6u);
       }},
      {"a 16th message keeps its ampersands",
       {{11, "picData=YQ=="}, {15, "Message=a"}},
       "&b=c",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_EQ(r.m_Message, "a&b=c"); }},
      {"a pair without = is skipped",
       {{0, "AlarmID"}},
       "",
       0,
       [](const CFLReportAlarmRequest& r) { EXPECT_EQ(r.m_AlarmID, ""); }},
      {"an empty pair before the 16th", {{4, ""}}, "", kCFLFailed, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list and a new report for each row keep one row's changes out of the next.
    std::vector<std::string> pairs = ReportPairs();
    for (const auto& r : c.replace) pairs[r.first] = r.second;
    CFLReportAlarmRequest report;
    // The extra text is joined without a separator, so a row that needs an "&" brings its own.
    EXPECT_EQ(Read(report, Join(pairs) + c.extra), c.result);
    if (c.check) c.check(report);
  }

  std::vector<std::string> fifteen = ReportPairs();
  fifteen.pop_back();
  CFLReportAlarmRequest report;
  // With fourteen separators, the search for the fifteenth fails, so a missing pair is an error
  // and not a default.
  EXPECT_EQ(Read(report, Join(fifteen)), kCFLFailed);
  // A leading "&" makes the first pair empty.
  EXPECT_EQ(Read(report, "&" + Join(ReportPairs())), kCFLFailed);
  std::vector<std::string> doubled = ReportPairs();
  // Doubles the "&" after the sixth pair, which puts an empty pair in the middle of the body.
  doubled[5] += "&";
  EXPECT_EQ(Read(report, Join(doubled)), kCFLFailed);
  // A null body is refused even though a length is given.
  EXPECT_EQ(report.DecodeBody(nullptr, 4), kCFLFailed);
  EXPECT_EQ(Read(report, ""), kCFLFailed);
}

}  // namespace
