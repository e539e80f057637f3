// Playback and record query messages: record lists by time, by alarm and
// on network storage, the record status of a month, file and time
// playback and their stop requests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

using Elements = std::vector<std::pair<std::string, std::string>>;

// The four elements shared by the answers of file, time and storage playback, in the order they
// are written. The url is in its XML form, with &amp;, and the token is the largest 32-bit value,
// which must not turn into -1.
const Elements kPlaybackAnswer = {{"session", "31"},
                                  {"prot", "2"},
                                  {"url", "rtsp://10.0.0.7:554/pb?f=a&amp;s=1"},
                                  {"token", "4294967295"}};

// Copies the list without the named element and keeps the order of the others. The shared list
// itself is not changed, and a name that does not occur gives a full copy.
Elements Without(const Elements& all, const std::string& name) {
  Elements kept;
  for (const auto& element : all) {
    if (element.first != name) kept.push_back(element);
  }
  return kept;
}

// Fits any answer class with members m_url, m_session, m_prot and m_token, so one setup serves
// three classes. Its values mirror kPlaybackAnswer and have to change together with it.
template <class Answer>
Setup PlaybackAnswer() {
  return Fill<Answer>([](Answer& m) {
    // The plain form of the url; escaping its "&" is left to the writer under test.
    Set(m.m_url, "rtsp://10.0.0.7:554/pb?f=a&s=1");
    m.m_session = 31;
    m.m_prot = 2;
    m.m_token = 4294967295u;
  });
}

// The first row is written out in full as a reference, with a Content-Length of 85 for the form
// after the blank line. The list answers are compared for framing alone. The two stop requests
// differ: storage playback adds an empty useless pair, the ordinary one sends just the session.
TEST(ClientPlaybackMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"record query", 51, true, Fill<CFLCUQueryRecordRequest>([](CFLCUQueryRecordRequest& m) {
         // The cardinfo field is not set, yet the form still ends with "cardinfo=": empty texts
         // are written and not dropped.
         m.m_id = 7;
         Set(m.m_cameraid, "cam-1");
         m.m_begintime = 1700000000;
         m.m_endtime = 1700003600;
         m.m_source = 1;
         m.m_type = 2;
       }),
       "POST http://10.0.0.1:9000/cuQueryRecord HTTP/1.1\r\n"
       "Content-Length: 85\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=cuQueryRecord&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "id=7&begintime=1700000000&endtime=1700003600&cameraid=cam-1&source=1&type=2&cardinfo="},
      {"record query answer: the raw list", 51, false, Nothing(), FramingAnswer("cuQueryRecord")},
      {"file playback with every field at its default", 52, true, Nothing(),
       FormRequest("cuStartPlayBack", "id=0&source=0&ssId=0&handle=0&diskid=&cameraid=&filename=")},
      {"file playback", 52, true, Fill<CFLCUStartPlayBackRequest>([](CFLCUStartPlayBackRequest& m) {
         m.m_id = 7;
         Set(m.m_cameraid, "cam-1");
         // The "/" and "." reach the form unchanged, so the file name is not percent-encoded.
         Set(m.m_filename, "rec/0001.dav");
         m.m_source = 3;
         m.m_ssId = 12;
         Set(m.m_diskid, "disk-2");
         m.m_handle = 99;
       }),
       FormRequest(
           "cuStartPlayBack",
           "id=7&source=3&ssId=12&handle=99&diskid=disk-2&cameraid=cam-1&filename=rec/0001.dav")},
      {"file playback answer: session, prot, url, token", 52, false,
       PlaybackAnswer<CFLCUStartPlayBackResponse>(),
       XmlAnswer("cuStartPlayBack", XmlBody(kPlaybackAnswer))},
      {"stop playback", 53, true,
       Fill<CFLCUStopPlayBackRequest>([](CFLCUStopPlayBackRequest& m) { m.m_session = 31; }),
       FormRequest("cuStopPlayBack", "session=31")},
      {"stop playback answer", 53, false, Nothing(), XmlAnswer("cuStopPlayBack", ResultOnlyBody())},
      {"time playback: begintime last", 84, true,
       Fill<CFLCUTimePlayRequest>([](CFLCUTimePlayRequest& m) {
         m.m_id = 7;
         Set(m.m_cameraid, "cam-1");
         m.m_source = 1;
         // Set before endtime but written after all other pairs. The form order belongs to the
         // message class and does not follow the assignments.
         m.m_begintime = 100;
         m.m_endtime = 200;
         m.m_streamtype = 1;
         m.m_recordType = 4;
       }),
       FormRequest(
           "cuStartTimePlayback",
           "id=7&source=1&cameraid=cam-1&endtime=200&streamtype=1&recordType=4&begintime=100")},
      {"time playback answer", 84, false, PlaybackAnswer<CFLCUTimePlayResponse>(),
       XmlAnswer("cuStartTimePlayback", XmlBody(kPlaybackAnswer))},
      {"records of an alarm: the largest planId", 114, true,
       Fill<CFLCUQueryRecordByAlarmRequest>([](CFLCUQueryRecordByAlarmRequest& m) {
         m.m_id = 3;
         m.m_alarmTime = 1700000000;
         // The widest value a planId can have, written without a sign. The next row repeats the
         // request with a small planId and the other fields at 0.
         m.m_planId = UINT64_MAX;
       }),
       FormRequest("cuRecQueryByAlarm", "id=3&planId=18446744073709551615&alarmTime=1700000000")},
      {"records of an alarm: planId 5", 114, true,
       Fill<CFLCUQueryRecordByAlarmRequest>(
           [](CFLCUQueryRecordByAlarmRequest& m) { m.m_planId = 5; }),
       FormRequest("cuRecQueryByAlarm", "id=0&planId=5&alarmTime=0")},
      {"records of an alarm answer", 114, false, Nothing(), FramingAnswer("cuRecQueryByAlarm")},
      {"record status of March 2024", 157, true,
       Fill<CFLCUGetRecordStatusRequest>([](CFLCUGetRecordStatusRequest& m) {
         m.m_type = 1;
         Set(m.m_id, "ch-1");
         m.m_channelno = 2;
         // Year and month as text. The field is called m_data, and so is the key in the form.
         Set(m.m_data, "202403");
       }),
       FormRequest("cuGetRecordStatus", "id=ch-1&channelno=2&type=1&data=202403")},
      {"record status answer", 157, false,
       Fill<CFLCUGetRecordStatusResponse>(
           [](CFLCUGetRecordStatusResponse& m) { Set(m.m_day, "0110100"); }),
       XmlAnswer("cuGetRecordStatus", XmlBody({{"day", "0110100"}}))},
      {"storage time playback: diskid last", 340, true,
       Fill<CFLCUIscsiPlaybackByTimeRequest>([](CFLCUIscsiPlaybackByTimeRequest& m) {
         m.m_id = 7;
         Set(m.m_cameraid, "cam-1");
         // The largest value of an unsigned 16-bit field; it must be written as 65535 and not as
         // -1.
         m.m_streamtype = 65535;
         m.m_begintime = 100;
         m.m_endtime = 200;
         // A ":" is accepted inside a form value and goes out as it is.
         Set(m.m_diskid, "iqn.2024-03.store:disk1");
         m.m_size = 4096;
       }),
       FormRequest("cuIssciTimePlayback",
                   "id=7&cameraid=cam-1&begintime=100&endtime=200&streamtype=65535&size=4096"
                   "&diskid=iqn.2024-03.store:disk1")},
      {"storage time playback answer", 340, false,
       PlaybackAnswer<CFLCUIscsiPlaybackByTimeResponse>(),
       XmlAnswer("cuIssciTimePlayback", XmlBody(kPlaybackAnswer))},
      {"storage record query", 342, true,
       Fill<CFLCUQueryIscsiRecordRequest>([](CFLCUQueryIscsiRecordRequest& m) {
         // Here the id is text, unlike the numeric m_id of the record query and of the playback
         // requests above.
         Set(m.m_id, "ch-1");
         m.m_channelno = 3;
         m.m_streamtype = 1;
         m.m_begintime = 10;
         m.m_endtime = 20;
       }),
       FormRequest("cuQueryIscsiRecord",
                   "id=ch-1&channelno=3&begintime=10&endtime=20&streamtype=1")},
      {"storage record query answer", 342, false, Nothing(), FramingAnswer("cuQueryIscsiRecord")},
      {"stop storage playback", 348, true,
       Fill<CFLCUStopIscsiPlayBackRequest>(
           [](CFLCUStopIscsiPlayBackRequest& m) { m.m_session = 4; }),
       FormRequest("cuStopIscsiPlayback", "session=4&useless=")},
      {"stop storage playback answer", 348, false, Nothing(),
       XmlAnswer("cuStopIscsiPlayback", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Runs twelve combinations, four elements by three answers. Each element is required in each
// answer, so a single gap must fail the decode.
TEST(ClientPlaybackMessages, PlaybackAnswersRequireAllFourElements) {
  for (const char* missing : {"token", "url", "prot", "session"}) {
    for (uint32_t code : {52u, 84u, 340u}) {
      SCOPED_TRACE(std::string(missing) + " missing from " + std::to_string(code));
      // Creates the answer from its operation code, so the loop needs no class names; false asks
      // for the answer and not the request.
      orb::DRef<CFLMessage> answer = Create(code, false);
      // Stops here if nothing was created, because the next line dereferences the answer.
      ASSERT_TRUE(answer);
      // Takes the operation name from the answer itself, which keeps the text right for each of
      // the three codes.
      EXPECT_EQ(Decode(*answer, XmlAnswer(answer->OperationName(),
                                          XmlBody(Without(kPlaybackAnswer, missing)))),
                kCFLFailed);
    }
  }
}

// The rows also show which elements can be absent: record status succeeds without its day, stop
// playback without useless, but stop storage playback fails without it.
TEST(ClientPlaybackMessages, ReadsServerAnswers) {
  // 1109 characters, longer than the 1023 that the url field keeps.
  const std::string longUrl = "rtsp://h/" + std::string(1100, 'u');
  const DecodeCase cases[] = {
      {"prot 300 keeps 44, the url is unescaped", 52, false,
       XmlAnswer("cuStartPlayBack", XmlBody({{"token", "1"},
                                             {"url", "rtsp://h/a?b=1&amp;c=2"},
                                             {"prot", "300"},
                                             {"session", "9"}})),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& answer = As<CFLCUStartPlayBackResponse>(m);
         // The field keeps the low 8 bits: 300 - 256 = 44. This text lists the elements in another
         // order than the writer does, so they must be found by name.
         EXPECT_EQ(answer.m_prot, 44);
         EXPECT_STREQ(answer.m_url, "rtsp://h/a?b=1&c=2");
         EXPECT_EQ(answer.m_session, 9u);
         EXPECT_EQ(answer.m_token, 1u);
       }},
      {"a long url is cut to 1023", 84, false,
       XmlAnswer("cuStartTimePlayback",
                 XmlBody({{"session", "1"}, {"prot", "1"}, {"url", longUrl}, {"token", "1"}})),
       0,
       [&](orb::DRef<CFLMessage>& m) {
         // The url is cut without an error, and the row still expects a result of 0.
         EXPECT_EQ(std::string(As<CFLCUTimePlayResponse>(m).m_url), longUrl.substr(0, 1023));
       }},
      {"record status: 200-character day keeps 127", 157, false,
       XmlAnswer("cuGetRecordStatus", XmlBody({{"day", std::string(200, '1')}})), 0,
       [](orb::DRef<CFLMessage>& m) {
         // A day text of 200 characters loses the last 73; no error reports the loss.
         EXPECT_EQ(std::string(As<CFLCUGetRecordStatusResponse>(m).m_day), std::string(127, '1'));
       }},
      {"record status without day still succeeds", 157, false,
       XmlAnswer("cuGetRecordStatus", XmlBody({})), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLCUGetRecordStatusResponse>(m).m_day, ""); }},
      {"stop playback answer without useless", 53, false,
       XmlAnswer("cuStopPlayBack", std::string(kXmlDeclaration) + "<body />\n"), 0, nullptr},
      {"stop storage playback answer without useless", 348, false,
       XmlAnswer("cuStopIscsiPlayback", std::string(kXmlDeclaration) + "<body />\n"), kCFLFailed,
       nullptr},
      {"record query: texts and narrow fields cut", 51, true,
       FormRequest("cuQueryRecord", "cameraid=" + std::string(70, 'c') +
                                        "&cardinfo=" + std::string(40, 'd') + "&source=257"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& query = As<CFLCUQueryRecordRequest>(m);
         // The camera id keeps 63 of 70 characters and the card text below 31 of 40. Each field
         // has its own limit, and the pairs after a cut text are still read.
         EXPECT_EQ(std::string(query.m_cameraid), std::string(63, 'c'));
         EXPECT_EQ(std::string(query.m_cardinfo), std::string(31, 'd'));
         // 257 - 256 = 1: a number too large for the field wraps around and is not rejected.
         EXPECT_EQ(query.m_source, 1);
       }},
      {"storage query: 16-bit fields keep their low bits", 342, true,
       FormRequest("cuQueryIscsiRecord", "channelno=65537&streamtype=70000"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& query = As<CFLCUQueryIscsiRecordRequest>(m);
         // 65537 - 65536 = 1, while the stream type 70000 becomes 4464 in the same way. Neither
         // overflow makes the decode fail.
         EXPECT_EQ(query.m_channelno, 1);
         EXPECT_EQ(query.m_streamtype, 70000 - 65536);
       }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// The check has to come before anything is put into the output, which the last line verifies.
TEST(ClientPlaybackMessages, RefusesACameraIdThatWouldAddPairs) {
  CFLCUQueryRecordRequest query;
  Stamp(query);
  query.m_id = 7;
  // Sent as it is, this value would add a second id pair with 1 to a query whose own id is 7.
  Set(query.m_cameraid, "cam&id=1");
  EXPECT_EQ(query.Encode(), kCFLBadArgument);
  // A refused request leaves no partly built text behind: the output length is still 0.
  EXPECT_EQ(query.Http().m_outputLength, 0);
}

}  // namespace
