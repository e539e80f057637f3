// TV-wall configuration, list and task messages, and the records of an
// alarm: golden messages and the body readers.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/extended/cfl_extended_messages.h"

using namespace msgtest;

namespace {

// Requests and answers do not share one body format here: most requests are forms, while the
// answers are XML, a result-only body or bare framing. The wall list request stands out because it
// carries an XML body and has an empty URI, which leaves two spaces after POST.
TEST(TVWallMessages, GoldenRequestsAndAnswers) {
  const std::string resultOnly = ResultOnlyBody();
  const GoldenCase cases[] = {
      {"wall configuration: framing only", 356, true, Nothing(), FramingRequest("getTVWallConfigInfo")},
      {"wall configuration answer", 356, false, Nothing(), XmlAnswer("getTVWallConfigInfo", resultOnly)},
      {"wall configuration of the VMS", 357, true, Nothing(), FramingRequest("getTVWallConfigInfoVMS")},
      {"wall configuration of the VMS answer", 357, false, Nothing(), XmlAnswer("getTVWallConfigInfoVMS", resultOnly)},
      {"wall list: a result-only body without URI", 358, true, Nothing(),
       "POST  HTTP/1.1\r\nContent-Length: " + std::to_string(resultOnly.size()) + "\r\nContent-Type: text/xml\r\n" +
           AsynchLine("getTVWallConfigList") + "\r\n" + resultOnly},
      {"wall list answer: the raw document", 358, false, Nothing(),
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/xml\r\n" + AsynchLine("getTVWallConfigList") +
           "\r\n"},
      {"records of an alarm", 359, true,
       Fill<CFLCUQueryRecordByAlarmInfoRequest>(
           [](CFLCUQueryRecordByAlarmInfoRequest& m) { Set(m.m_AlarmID, "A-17"); }),
       FormRequest("queryRecordByAlarmInfo", "AlarmID=A-17")},
      {"records of an alarm answer", 359, false, Nothing(), FramingAnswer("queryRecordByAlarmInfo")},
      {"task list", 372, true,
       Fill<CFLCUQueryTVWallTaskListRequest>([](CFLCUQueryTVWallTaskListRequest& m) { m.m_tvwallId = 6; }),
       FormRequest("querytvwalltasklist", "tvwallId=6")},
      {"task list answer", 372, false, Nothing(),
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/xml\r\n" + AsynchLine("querytvwalltasklist") +
           "\r\n"},
      {"task information with an empty device", 373, true,
       Fill<CFLCUGetTVWallTaskInfoRequest>([](CFLCUGetTVWallTaskInfoRequest& m) {
         // The device code and type are left unset on purpose: they still appear, as deviceCode=
         // and type=0, so the receiver always gets the four fields in the same order.
         m.m_taskId = 3;
         m.m_tvwallId = 1;
       }),
       FormRequest("gettvwalltaskinfo", "taskId=3&tvwallId=1&deviceCode=&type=0")},
      {"task information answer", 373, false, Nothing(), FramingAnswer("gettvwalltaskinfo")},
      {"task information of the management server", 374, true,
       Fill<CFLFunGetTVWallTaskInfoRequest>([](CFLFunGetTVWallTaskInfoRequest& m) {
         // This request writes the same four fields as message 373 under another operation name.
         // Here the wall id is the one left at 0.
         m.m_taskId = 3;
         Set(m.m_deviceCode, "D9");
         m.m_type = 2;
       }),
       FormRequest("gettvwalltaskinfocms", "taskId=3&tvwallId=0&deviceCode=D9&type=2")},
      {"task information of the management server answer", 374, false, Nothing(),
       FramingAnswer("gettvwalltaskinfocms")},
      {"delete a task file", 375, true,
       Fill<CFLCUDeleteUserfileRequest>([](CFLCUDeleteUserfileRequest& m) {
         // The fields go out in the message's own order, with filename first and taskId last,
         // whatever order they are set in.
         Set(m.m_filename, "a.xml");
         m.m_tvwallId = 2;
         m.m_taskId = 5;
       }),
       FormRequest("deletuserfile", "filename=a.xml&tvwallId=2&taskId=5")},
      {"delete a task file answer", 375, false,
       Fill<CFLCUDeleteUserfileResponse>([](CFLCUDeleteUserfileResponse& m) { m.m_result = 1; }),
       XmlAnswer("deletuserfile", XmlBody({{"result", "1"}}))},
      {"update a task", 376, true,
       Fill<CFLCUTVWallTaskUpdateRequest>([](CFLCUTVWallTaskUpdateRequest& m) {
         m.m_taskId = 1;
         m.m_tvwallId = 2;
         Set(m.m_name, "Hall");
         // The space in the description is written as it is, without escaping.
         Set(m.m_desc, "north side");
       }),
       FormRequest("updatetvwalltask", "taskId=1&tvwallId=2&name=Hall&desc=north side")},
      {"update a task answer", 376, false, Nothing(), XmlAnswer("updatetvwalltask", resultOnly)},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  const std::string longDesc(600, 'd');
  // A delete answer without a result element is still accepted and its result stays 0, so a 0
  // there does not prove that the peer sent one. A body that is not XML fails.
  const DecodeCase decodes[] = {
      {"a 600-character description keeps 511", 376, true,
       FormRequest("updatetvwalltask", "taskId=1&desc=" + longDesc), 0,
       [&](orb::DRef<CFLMessage>& m) {
         // 600 characters are sent and the first 511 are kept, without an error.
         EXPECT_EQ(std::string(As<CFLCUTVWallTaskUpdateRequest>(m).m_desc), longDesc.substr(0, 511));
       }},
      {"a delete answer without result leaves it", 375, false,
       XmlAnswer("deletuserfile", std::string(kXmlDeclaration) + "<body />\n"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUDeleteUserfileResponse>(m).m_result, 0u); }},
      {"a delete answer that is not XML", 375, false, XmlAnswer("deletuserfile", "result=1"), kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : decodes) CheckDecode(c);
}

// Walls are added one at a time as they are read. When a later wall lacks an attribute the result
// is -1, but the walls before it stay in the list, so a caller must look at the result and not
// just at the size. An empty list under the right root is a success, while another root name is a
// failure.
TEST(TVWallMessages, WallListDocument) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    size_t count;
  } cases[] = {
      {"empty list", "<TVWallList/>", 0, 0},
      {"two walls", "<TVWallList><TVWallInfo dbid=\"1\" name=\"Hall\" orgCode=\"001\" stat=\"-1\" right=\"3\"/>"
                    "<TVWallInfo dbid=\"2\" name=\"" + std::string(300, 'w') + "\" orgCode=\"" + std::string(70, 'o') +
                    "\" stat=\"0\" right=\"-2\"/></TVWallList>", 0, 2},
      {"a wall without right fails, the one before stays",
       "<TVWallList><TVWallInfo dbid=\"1\" name=\"a\" orgCode=\"0\" stat=\"0\" right=\"0\"/>"
       "<TVWallInfo dbid=\"2\" name=\"b\" orgCode=\"0\" stat=\"0\"/></TVWallList>", -1, 1},
      {"another root", "<TVWalls><TVWallInfo/></TVWalls>", -1, 0},
      {"not XML", "<TVWallList", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFLCuGetTVWallListResponse answer;
    // The body reader is called directly with a pointer and a length, so no HTTP framing is
    // involved; it returns 0 or -1.
    EXPECT_EQ(answer.DecodeBody(c.text.data(), static_cast<int32_t>(c.text.size())), c.result);
    // This has to stop the test on a mismatch, because the checks below index into the list.
    ASSERT_EQ(answer.m_walls.size(), c.count);
    // Just one case expects two walls, so the count also selects the case whose fields are
    // checked.
    if (c.count == 2) {
      EXPECT_EQ(answer.m_walls[0].stat, -1);
      // The organisation code is text: read as a number, 001 would lose its leading zeros.
      EXPECT_STREQ(answer.m_walls[0].orgCode, "001");
      // Both texts are longer than their fields: the name is cut from 300 to 255 characters and
      // the organisation code from 70 to 63.
      EXPECT_EQ(std::string(answer.m_walls[1].name), std::string(255, 'w'));
      EXPECT_EQ(std::string(answer.m_walls[1].orgCode), std::string(63, 'o'));
      EXPECT_EQ(answer.m_walls[1].right, -2);
    }
  }
  CFLCuGetTVWallListResponse answer;
  // The length decides, not the text behind the pointer: with length 0 even a valid document is
  // refused.
  EXPECT_EQ(answer.DecodeBody("<TVWallList/>", 0), -1);
}

// The tasks stand side by side at the top level, which is not a well-formed XML document but has
// to be accepted. Because the reader looks for Task at that level alone, a list wrapped in a root
// gives success with no tasks, not an error. Plain text and an empty body both fail.
TEST(TVWallMessages, TaskListHasNoRoot) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    size_t count;
  } cases[] = {
      {"two top-level tasks in order",
       "<Task id=\"4\" name=\"Morning\" des=\"a &amp; b\"/><Task id=\"5\" name=\"" + std::string(100, 'n') +
           "\" des=\"\"/>", 0, 2},
      {"wrapped in a root: none", "<Tasks><Task id=\"4\" name=\"a\" des=\"b\"/></Tasks>", 0, 0},
      {"a task without des fails, the one before stays",
       "<Task id=\"4\" name=\"a\" des=\"b\"/><Task id=\"5\" name=\"c\"/>", -1, 1},
      {"not XML", "Task", -1, 0},
      {"empty", "", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFLCUQueryTVWallTaskListResponse answer;
    EXPECT_EQ(answer.DecodeBody(c.text.data(), static_cast<int32_t>(c.text.size())), c.result);
    ASSERT_EQ(answer.m_tasks.size(), c.count);
    if (c.count == 2) {
      EXPECT_EQ(answer.m_tasks[0].id, 4u);
      // The entity &amp; must arrive as a plain &. In the second task des is empty but present,
      // which is accepted; leaving it out fails, as the third case shows.
      EXPECT_EQ(answer.m_tasks[0].des, "a & b");
      EXPECT_EQ(answer.m_tasks[1].name, std::string(100, 'n'));
    }
  }
}

// The data is the last field and runs on past an &, so ab&cd is one value of 5 bytes and not the
// start of a new field. The lengths passed are those of the whole text: 8 for count=5&, 5 for
// data= and 5 for the data make 18.
TEST(TVWallMessages, TaskInformationAnswerIsACountDataBody) {
  CFLCUGetTVWallTaskInfoResponse answer;
  EXPECT_EQ(answer.DecodeBody("count=5&data=ab&cd", 18), 0);
  EXPECT_EQ(answer.Data(), "ab&cd");
  // A peer that states more than it sent: the data is what arrived.
  CFLFunGetTVWallTaskInfoResponse overstated;
  EXPECT_EQ(overstated.DecodeBody("count=50&data=abcde", 19), 0);
  // The stated count is kept as sent, 50, while the data has 5 bytes. Code that walks the data
  // must therefore use the size of Data() and not m_count.
  EXPECT_EQ(overstated.m_count, 50u);
  EXPECT_EQ(overstated.Data().size(), 5u);
}

// A record is 240 bytes, and a remainder at the end is not counted: 500 bytes give 2 records with
// 20 left over, 9600 give exactly 40, and 239 give none.
TEST(TVWallMessages, AlarmRecordsAreWholeRecordsOfTheBytesReceived) {
  std::string body(500, 'r');
  // Null bytes are placed inside both records, at offset 10 of each (250 is 240 + 10). Records may
  // contain them, so the count must come from the number of bytes received; stopping at the first
  // null would leave 10 bytes and no record.
  body[10] = '\0';
  body[250] = '\0';
  EXPECT_EQ(CFLCUQueryRecordByAlarmInfoResponse::RecordCount(body), 2u);
  // Record 1 is the second one and covers bytes 240 to 479, including its null byte.
  EXPECT_EQ(CFLCUQueryRecordByAlarmInfoResponse::Record(body, 1), body.substr(240, 240));
  EXPECT_EQ(CFLCUQueryRecordByAlarmInfoResponse::RecordCount(std::string(9600, 'x')), 40u);
  EXPECT_EQ(CFLCUQueryRecordByAlarmInfoResponse::RecordCount(std::string(239, 'x')), 0u);
}

}  // namespace
