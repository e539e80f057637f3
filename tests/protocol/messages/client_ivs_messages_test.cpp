// Intelligent video analysis: rules, person counts, person numbers and the
// analysis alarms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// Pins the messages for analysis rules, person counts, person numbers and analysis alarms. A count
// query runs in three steps: the start answer hands out a querySession, the page requests name it
// together with a first row and a row count, and the stop request names it again. The page itself
// is an XML document outside the normal answer, read by the static DecodeBody, so a fixture tests
// that reader separately from the two tables.
TEST(ClientIvsMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"rule without a rule name", 148, true,
       Fill<CFLCUGetIVSRuleRequest>([](CFLCUGetIVSRuleRequest& m) {
         Set(m.m_id, "dev-1");
         m.m_channelnum = 2;
         // The rule name is left unset, and its key is still written with nothing after the equals
         // sign.
         m.m_clientid = 5;
       }),
       FormRequest("cuGetIVSRule", "id=dev-1&channelnum=2&clientid=5&ruleName=")},
      {"rule answer: raw", 148, false, Nothing(), FramingAnswer("cuGetIVSRule")},
      {"start person count", 329, true,
       Fill<CFLCUStartQueryPersonCountRequest>([](CFLCUStartQueryPersonCountRequest& m) {
         Set(m.m_id, "dev-1");
         m.m_channelno = 1;
         m.m_startTime = 100;
         m.m_endtime = 200;
         m.m_granularity = 60;
       }),
       FormRequest("cuStartQPersonCount", "id=dev-1&channelno=1&startTime=100&endtime=200&granularity=60")},
      {"start answer: no useless", 329, false,
       Fill<CFLCUStartQueryPersonCountResponse>([](CFLCUStartQueryPersonCountResponse& m) {
         m.m_count = 12;
         // The same session number, 4, appears in the page and stop requests below, which have to
         // repeat what this answer returned.
         m.m_querySession = 4;
       }),
       XmlAnswer("cuStartQPersonCount", XmlBody({{"count", "12"}, {"querySession", "4"}}))},
      {"page", 330, true,
       Fill<CFLCUQueryPersonCountRequest>([](CFLCUQueryPersonCountRequest& m) {
         Set(m.m_id, "dev-1");
         m.m_querySession = 4;
         // A page is asked for by its first row and a number of rows, here five starting at 10.
         m.m_beginNum = 10;
         m.m_count = 5;
       }),
       FormRequest("cuQPersonCount", "id=dev-1&querySession=4&beginNum=10&count=5")},
      {"page answer: raw", 330, false, Nothing(), FramingAnswer("cuQPersonCount")},
      {"stop", 331, true,
       Fill<CFLCUStopQueryPersonCountRequest>([](CFLCUStopQueryPersonCountRequest& m) {
         Set(m.m_id, "dev-1");
         m.m_querySession = 4;
       }),
       FormRequest("cuStopQPersonCount", "id=dev-1&querySession=4")},
      {"stop answer", 331, false, Nothing(), XmlAnswer("cuStopQPersonCount", ResultOnlyBody())},
      {"persons: channel first", 155, true,
       Fill<CFLCUQueryPersonsRequest>([](CFLCUQueryPersonsRequest& m) {
         Set(m.m_devid, "dev-1");
         // The channel is assigned after the device id but written before it. The operation name
         // is compared letter for letter, so its spelling is part of the wire text.
         m.m_channelno = 3;
       }),
       FormRequest("cuQueryRersons", "channelno=3&devid=dev-1")},
      {"persons answer", 155, false,
       Fill<CFLCUQueryPersonsResponse>([](CFLCUQueryPersonsResponse& m) {
         Set(m.m_devid, "dev-1");
         m.m_channelno = 3;
         m.m_duenum = 40;
         m.m_currentnum = 17;
       }),
       XmlAnswer("cuQueryRersons",
                 XmlBody({{"devid", "dev-1"}, {"channelno", "3"}, {"duenum", "40"}, {"currentnum", "17"}}))},
      {"alarm picture", 152, true,
       Fill<CFLGetIvsAlarmPicRequest>([](CFLGetIvsAlarmPicRequest& m) {
         Set(m.m_DeviceID, "dev-1");
         // The colon and slashes of the address go into the form unchanged, with no percent
         // encoding.
         Set(m.m_url, "http://p/1.jpg");
       }),
       FormRequest("cuGetIVSAlarmPic", "DeviceID=dev-1&url=http://p/1.jpg")},
      {"alarm picture answer: raw", 152, false, Nothing(), FramingAnswer("cuGetIVSAlarmPic")},
      {"analysis alarm: framing", 149, true, Nothing(), FramingRequest("cuIVSAlarm")},
      {"analysis alarm answer", 149, false, Nothing(), FramingAnswer("cuIVSAlarm")},
      {"analysis alarm picture: framing", 151, true, Nothing(), FramingRequest("cuIVSAlarmPic")},
      {"analysis alarm picture answer", 151, false, Nothing(), FramingAnswer("cuIVSAlarmPic")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

TEST(ClientIvsMessages, ReadsRequestsAndAnswers) {
  // Long enough to show that this field keeps far more than the 63 characters some ids are cut to.
  const std::string url(500, 'u');
  // Two rows show that a short body is treated differently by message: the persons answer asks for
  // more with kCFLShortBody, while the analysis alarm answer, with 3 of its 9 announced bytes
  // present, fails at once.
  const DecodeCase cases[] = {
      {"start answer without querySession keeps count", 329, false,
       XmlAnswer("cuStartQPersonCount", XmlBody({{"count", "12"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUStartQueryPersonCountResponse>(m).m_count, 12u); }},
      {"persons answer still short", 155, false, ShortAnswer("cuQueryRersons", 100, std::string(60, ' ')),
       kCFLShortBody, nullptr},
      {"persons answer without currentnum", 155, false,
       XmlAnswer("cuQueryRersons", XmlBody({{"devid", "d"}, {"channelno", "1"}, {"duenum", "2"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUQueryPersonsResponse>(m).m_duenum, 2u); }},
      {"picture url of 500 characters", 152, true, FormRequest("cuGetIVSAlarmPic", "url=" + url), 0,
       [&](orb::DRef<CFLMessage>& m) { EXPECT_EQ(std::string(As<CFLGetIvsAlarmPicRequest>(m).m_url), url); }},
      {"alarm answer with a short body fails", 149, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n" + AsynchLine("cuIVSAlarm") + "\r\nabc", kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// The person-count document, read from an exact-size copy with no NUL
// after it.
class PersonCountBody : public ::testing::Test {
 protected:
  // Decodes into m_answer, keeps in m_printed what the decoder wrote to standard output, and
  // returns its result. The buffer is exactly as long as the body, so reading past the given
  // length would leave the allocation, which a memory checker can report.
  int Read(const std::string& body) {
    // An empty body still gets one byte, so the decoder receives a real pointer and the length of
    // 0 is what gets tested.
    std::unique_ptr<char[]> exact(new char[body.size() > 0 ? body.size() : 1]);
    if (!body.empty()) std::memcpy(exact.get(), body.data(), body.size());
    // Capturing must begin before the decode and end after it; Google Test allows one capture of
    // standard output at a time.
    testing::internal::CaptureStdout();
    const int result = CFLCUQueryPersonCountResponse::DecodeBody(exact.get(), &m_answer, static_cast<int>(body.size()));
    m_printed = testing::internal::GetCapturedStdout();
    return result;
  }
  // Each attribute has a value of its own, so swapped fields would be noticed. The start time is
  // the largest unsigned 32-bit number and the entered total is negative, which separates unsigned
  // from signed fields. Passing false leaves out avgInside.
  static std::string Person(int channel, bool withAvg = true) {
    return "<Person channel=\"" + std::to_string(channel) +
           "\" ruleName=\"r\" startTime=\"4294967295\" endTime=\"2\" enteredSubTotal=\"-3\" exitedSubtotal=\"4\"" +
           (withAvg ? " avgInside=\"5\"" : "") + " maxInside=\"6\"/>";
  }
  // Kept between calls of Read within one test, which lets a test see whether a failed read
  // disturbs earlier rows. Google Test builds a new fixture for each test.
  CFLCUQueryPersonCountResponse m_answer;
  std::string m_printed;
};

TEST_F(PersonCountBody, ReadsEveryPersonWhenTheCountIsPositive) {
  // The count says 1 but three persons follow, and all three are read. A positive count opens the
  // list and does not limit it.
  ASSERT_EQ(Read("<PersonInfo count=\"1\">" + Person(1) + Person(2) + Person(3) + "</PersonInfo>"), 0);
  ASSERT_EQ(m_answer.m_personList.size(), 3u);
  const CFLPersonCount& row = m_answer.m_personList[2];
  EXPECT_EQ(row.m_channel, 3);
  EXPECT_STREQ(row.m_ruleName, "r");
  EXPECT_EQ(row.m_startTime, 4294967295u);
  EXPECT_EQ(row.m_endTime, 2u);
  EXPECT_EQ(row.m_enteredSubTotal, -3);
  EXPECT_EQ(row.m_exitedSubtotal, 4);
  EXPECT_EQ(row.m_avgInside, 5);
  EXPECT_EQ(row.m_maxInside, 6);
  // A good document prints nothing; the message on standard output belongs to the failure path.
  EXPECT_EQ(m_printed, "");
}

TEST_F(PersonCountBody, CountZeroReadsNothing) {
  // The person inside is complete, so it is the count of 0 that keeps it out, and the result is
  // still success.
  ASSERT_EQ(Read("<PersonInfo count=\"0\">" + Person(1) + "</PersonInfo>"), 0);
  EXPECT_TRUE(m_answer.m_personList.empty());
}

TEST_F(PersonCountBody, AMissingAttributeFailsAndKeepsTheRowsBefore) {
  // The second person lacks avgInside. Reading stops there with -2, but the finished first row
  // stays in the list.
  EXPECT_EQ(Read("<PersonInfo count=\"2\">" + Person(1) + Person(2, false) + "</PersonInfo>"), -2);
  ASSERT_EQ(m_answer.m_personList.size(), 1u);
  // The text names the missing attribute, so its wording and the final newline are part of what is
  // checked.
  EXPECT_EQ(m_printed, "decode failed, err=could not found attr,item=avgInside.\n");
}

TEST_F(PersonCountBody, AttributeNamesAreMatchedExactly) {
  std::string person = Person(1);
  // One letter changes case, t to T, and the attribute no longer counts as present. The lower-case
  // t differs from enteredSubTotal and has to stay that way.
  person.replace(person.find("exitedSubtotal"), 14, "exitedSubTotal");
  EXPECT_EQ(Read("<PersonInfo count=\"1\">" + person + "</PersonInfo>"), -2);
  EXPECT_TRUE(m_answer.m_personList.empty());
}

TEST_F(PersonCountBody, RefusesWhatIsNoDocument) {
  // Puts one row into the answer, so the next read can show that it leaves the row alone.
  EXPECT_EQ(Read("<PersonInfo count=\"1\">" + Person(1) + "</PersonInfo>"), 0);
  // No input, meaning length 0 or a null pointer, gives -1 before the list is touched. Text that
  // is present but has the wrong root or is not XML gives -2.
  EXPECT_EQ(Read(""), -1);
  EXPECT_EQ(m_answer.m_personList.size(), 1u);  // untouched
  EXPECT_EQ(CFLCUQueryPersonCountResponse::DecodeBody(nullptr, &m_answer, 4), -1);
  EXPECT_EQ(Read("<Other/>"), -2);
  EXPECT_EQ(Read("not xml"), -2);
}

TEST_F(PersonCountBody, ReadsNoFurtherThanTheLength) {
  // A full 8192-byte body with no NUL after it: the document is cut there.
  std::string body = "<PersonInfo count=\"1\">" + Person(1) + "</PersonInfo>";
  // The padding is spaces, which XML allows after the root element, so the document is complete
  // well before the last byte.
  body += std::string(8192 - body.size(), ' ');
  ASSERT_EQ(body.size(), 8192u);
  // With no NUL in the buffer, the passed length is what tells the decoder where to stop.
  EXPECT_EQ(Read(body), 0);
  EXPECT_EQ(m_answer.m_personList.size(), 1u);
}

}  // namespace
