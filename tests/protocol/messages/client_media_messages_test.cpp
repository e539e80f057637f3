// Live video, talk and snapshot messages.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// Builds the body of a live video answer, leaving out the element that is named; without an
// argument all fourteen stay. The golden test compares the writer with this text and two other
// tests feed it to the reader, so a change here affects both directions.
std::string VideoAnswerBody(const std::string& without = "") {
  // Values stand as they travel. Port 40000 held in a signed 16-bit field is -25536, and widened
  // to 32 bits and printed unsigned it becomes 4294941760. In the same way -1 becomes 4294967295.
  // The url already has its "&" written as &amp;.
  const std::vector<std::pair<std::string, std::string>> all = {
      {"ip", "10.0.0.7"},  {"port", "4294941760"}, {"rate", "25"},        {"type", "1"},
      {"stum", "4294967295"}, {"protocol", "2"},  {"stumport", "8000"},   {"session", "31"},
      {"token", "99"},     {"url", "rtsp://10.0.0.7:554/live?a=1&amp;b=2"}, {"model", "6"},
      {"manufacturer", "4294967295"}, {"username", "dev"}, {"password", "secret"},
  };
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& element : all) {
    // Keeps the order of the list, which the writer's output must match exactly.
    if (element.first != without) kept.push_back(element);
  }
  return XmlBody(kept);
}

// The first row spells out the whole HTTP text and does not use FormRequest, so at least one
// request is compared without that helper. Its Content-Length of 47 is the length of the form
// after the blank line.
TEST(ClientMediaMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"live video with its defaults", 45, true, Nothing(),
       "POST http://10.0.0.1:9000/cuRequestVideo HTTP/1.1\r\n"
       "Content-Length: 47\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=cuRequestVideo&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "cameraid=&type=0&mobile=0&planId=0&streamtype=0"},
      {"live video with msg1 and the largest planId", 45, true,
       Fill<CFLCUVideoRequest>([](CFLCUVideoRequest& m) {
         Set(m.m_cameraid, "cam-1");
         m.m_type = 1;
         m.m_streamtype = 2;
         // All 64 bits are written in decimal, as 18446744073709551615. A signed conversion would
         // give -1 instead.
         m.m_planId = UINT64_MAX;
         // The msg1 pair is optional: it closes this form, while the row above, where the text is
         // not set, has no msg1 at all. An unset cameraid is still written there.
         Set(m.m_msg1, "t");
       }),
       FormRequest("cuRequestVideo",
                   "cameraid=cam-1&type=1&mobile=0&planId=18446744073709551615&streamtype=2&msg1=t")},
      {"live video answer: sign-widened small fields", 45, false,
       Fill<CFLCUVideoResponse>([](CFLCUVideoResponse& m) {
         Set(m.m_ip, "10.0.0.7");
         // Port 40000 does not fit a signed 16-bit field and is stored as -25536; the sign is
         // carried along when the value is widened for the answer.
         m.m_port = static_cast<int16_t>(40000);
         m.m_rate = 25;
         m.m_type = 1;
         m.m_stum = -1;
         m.m_protocol = 2;
         m.m_stumport = 8000;
         m.m_session = 31;
         m.m_token = 99;
         // Plain text in the field. The writer must turn the "&" into &amp;, as the expected body
         // has it.
         Set(m.m_url, "rtsp://10.0.0.7:554/live?a=1&b=2");
         m.m_model = 6;
         m.m_manufacturer = -1;
         Set(m.m_username, "dev");
         Set(m.m_password, "secret");
       }),
       XmlAnswer("cuRequestVideo", VideoAnswerBody())},
      {"stop video: planId first", 50, true,
       Fill<CFLCUStopVideoRequest>([](CFLCUStopVideoRequest& m) { m.m_session = 31; }),
       FormRequest("cuStopVideo", "planId=0&session=31")},
      {"stop video answer", 50, false, Nothing(), XmlAnswer("cuStopVideo", ResultOnlyBody())},
      {"monitor upload: framing only", 49, true,
       Fill<CFLCUUploadMonitorRequest>([](CFLCUUploadMonitorRequest& m) { m.m_number = 5; }),
       FramingRequest("cuUploadMonitorPlay")},
      {"monitor upload answer", 49, false, Nothing(), XmlAnswer("cuUploadMonitorPlay", ResultOnlyBody())},
      {"start talk", 98, true,
       Fill<CFLCUStartTalkRequest>([](CFLCUStartTalkRequest& m) {
         Set(m.m_cameraid, "cam-2");
         m.m_autiotype = 1;
         m.m_type = 2;
         m.m_channelno = 3;
       }),
       FormRequest("cuStartTalk", "cameraid=cam-2&autiotype=1&type=2&channelno=3")},
      {"start talk answer", 98, false,
       Fill<CFLCUStartTalkResponse>([](CFLCUStartTalkResponse& m) {
         // The order of these assignments has no effect on the text: the url is set first but is
         // written fourth, after token, autiotype and session.
         Set(m.m_url, "rtsp://10.0.0.7/talk");
         m.m_token = 4;
         m.m_session = 5;
         m.m_autiotype = 1;
         m.m_audiobit = 16;
         m.m_auSampleRate = 16000;
       }),
       XmlAnswer("cuStartTalk", XmlBody({{"token", "4"},
                                         {"autiotype", "1"},
                                         {"session", "5"},
                                         {"url", "rtsp://10.0.0.7/talk"},
                                         {"audiobit", "16"},
                                         {"auSampleRate", "16000"}}))},
      {"stop talk", 99, true,
       Fill<CFLCUStopTalkRequest>([](CFLCUStopTalkRequest& m) {
         Set(m.m_cameraid, "cam-2");
         m.m_session = 5;
         m.m_type = 2;
         m.m_channelno = 3;
       }),
       FormRequest("cuStopTalk", "cameraid=cam-2&session=5&type=2&channelno=3")},
      {"stop talk answer", 99, false, Nothing(), XmlAnswer("cuStopTalk", ResultOnlyBody())},
      {"snapshot", 1000, true,
       Fill<CFLCUSnapRequest>([](CFLCUSnapRequest& m) {
         Set(m.m_id, "dev-9");
         m.m_channelno = 4;
       }),
       FormRequest("cuSnapPic", "id=dev-9&channelno=4")},
      {"snapshot answer", 1000, false,
       Fill<CFLCUSnapResponse>([](CFLCUSnapResponse& m) {
         // Besides these two fields the answer carries an empty useless element, which the reader
         // of this answer insists on.
         Set(m.m_clientname, "ops");
         m.m_level = 2;
       }),
       XmlAnswer("cuSnapPic", XmlBody({{"clientname", "ops"}, {"level", "2"}, {"useless", ""}}))},
      {"backup snapshot: framing only", 1001, true, Nothing(), FramingRequest("cuSnapPicBak")},
      {"backup snapshot answer", 1001, false, Nothing(), XmlAnswer("cuSnapPicBak", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Reads the very text that the golden test expects from the writer, so the two together cover the
// round trip.
TEST(ClientMediaMessages, VideoAnswerFieldsComeBackToTheirLowBits) {
  CFLCUVideoResponse answer;
  ASSERT_GT(Decode(answer, XmlAnswer("cuRequestVideo", VideoAnswerBody())), 0);
  // The low 16 bits of 4294941760 are 40000. The cast is needed because the field is signed and
  // would compare as -25536.
  EXPECT_EQ(static_cast<uint16_t>(answer.m_port), 40000);
  EXPECT_EQ(answer.m_stum, -1);
  EXPECT_EQ(answer.m_manufacturer, -1);
  EXPECT_STREQ(answer.m_url, "rtsp://10.0.0.7:554/live?a=1&b=2");
  EXPECT_EQ(answer.m_session, 31u);
  EXPECT_EQ(answer.m_token, 99u);
}

// The reader takes the elements in its own order and stops at the first
// that is missing; what it read before stays.
TEST(ClientMediaMessages, VideoAnswerReadsUpToTheFirstMissingElement) {
  // The flags say which fields were filled before the reader reached the missing element. Together
  // the rows fix its order: port before ip, ip before model, model before manufacturer and
  // password.
  struct Case {
    const char* missing;
    bool modelRead;
    bool ipRead;
    bool portRead;
  } cases[] = {
      {"manufacturer", true, true, true},
      {"model", false, true, true},
      {"ip", false, false, true},  // read after token, before url
      {"port", false, false, false},
      {"password", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // A new object for each case, since values left from an earlier one would look as if they had
    // been read.
    CFLCUVideoResponse answer;
    // The body itself starts with ip, so the results follow the reader's order and not the order
    // of the text.
    EXPECT_EQ(Decode(answer, XmlAnswer("cuRequestVideo", VideoAnswerBody(c.missing))), kCFLFailed);
    // Equality with the sent value stands for "was read". This works as long as the default of the
    // field differs from that value.
    EXPECT_EQ(answer.m_model == 6, c.modelRead);
    EXPECT_EQ(std::string(answer.m_ip) == "10.0.0.7", c.ipRead);
    EXPECT_EQ(static_cast<uint16_t>(answer.m_port) == 40000, c.portRead);
    if (c.ipRead) {
      EXPECT_EQ(answer.m_session, 31u);  // read before ip
    }
  }
}

// Answers differ in how strict they are: stop talk fails without its useless element, stop video
// does not. The snapshot row also shows a narrow field, as level 300 keeps its low 8 bits, 300 -
// 256 = 44, and stays set although the decode then fails.
TEST(ClientMediaMessages, ReadsServerAnswers) {
  const DecodeCase cases[] = {
      {"talk answer without its optional elements keeps 8 bits, 8000 Hz", 98, false,
       XmlAnswer("cuStartTalk", XmlBody({{"token", "1"}, {"autiotype", "2"}, {"session", "3"}, {"url", "u"}})), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& talk = As<CFLCUStartTalkResponse>(m);
         // Both elements are absent, so these are the values a new answer starts with.
         EXPECT_EQ(talk.m_audiobit, 8u);
         EXPECT_EQ(talk.m_auSampleRate, 8000u);
         EXPECT_STREQ(talk.m_url, "u");
       }},
      {"talk answer without url fails", 98, false,
       XmlAnswer("cuStartTalk", XmlBody({{"token", "1"}, {"autiotype", "2"}, {"session", "3"}})), kCFLFailed,
       nullptr},
      {"an empty element leaves its field", 98, false,
       XmlAnswer("cuStartTalk", std::string(kXmlDeclaration) +
                                    "<body><token>1</token><autiotype>2</autiotype><session>3</session>"
                                    "<url>u</url><audiobit/><auSampleRate></auSampleRate></body>"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         // Both spellings of an empty element, <audiobit/> and the open and close pair, must leave
         // the default in place and not store 0.
         EXPECT_EQ(As<CFLCUStartTalkResponse>(m).m_audiobit, 8u);
         EXPECT_EQ(As<CFLCUStartTalkResponse>(m).m_auSampleRate, 8000u);
       }},
      {"stop talk answer without useless fails (strict)", 99, false,
       XmlAnswer("cuStopTalk", std::string(kXmlDeclaration) + "<body />\n"), kCFLFailed, nullptr},
      {"stop video answer without useless is accepted", 50, false,
       XmlAnswer("cuStopVideo", std::string(kXmlDeclaration) + "<body />\n"), 0, nullptr},
      {"snapshot answer without useless fails", 1000, false,
       XmlAnswer("cuSnapPic", XmlBody({{"clientname", "a"}, {"level", "300"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUSnapResponse>(m).m_level, 44); }},
      {"a key without \"=\" or unknown changes nothing", 45, true,
       FormRequest("cuRequestVideo", "cameraid&Type=4&type=3&planId"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& video = As<CFLCUVideoRequest>(m);
         // The first pair has no "=" and is passed over. "Type" differs from "type" in case and is
         // therefore unknown, so type ends at 3 and not 4. The final planId has no value and stays
         // 0.
         EXPECT_STREQ(video.m_cameraid, "");
         EXPECT_EQ(video.m_type, 3u);
         EXPECT_EQ(video.m_planId, 0u);
       }},
      {"a long camera id is cut to 63", 98, true, FormRequest("cuStartTalk", "cameraid=" + std::string(100, 'c')),
       0, [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(std::string(As<CFLCUStartTalkRequest>(m).m_cameraid), std::string(63, 'c')); }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// A form has no escaping for these characters, so Encode itself must refuse the text. Set stores
// it without complaint, and the error comes out when the request is built.
TEST(ClientMediaMessages, RefusesTextsTheFormCannotCarry) {
  CFLCUVideoRequest video;
  Stamp(video);
  // Written as it is, this would end msg1 at the "&" and give the form a second cameraid.
  Set(video.m_msg1, "x&cameraid=other");
  EXPECT_EQ(video.Encode(), kCFLBadArgument);
  CFLCUVideoRequest camera;
  Stamp(camera);
  // Line breaks separate the HTTP headers, so a value holding them is refused as well.
  Set(camera.m_cameraid, "cam\r\nHost: x");
  EXPECT_EQ(camera.Encode(), kCFLBadArgument);
}

}  // namespace
