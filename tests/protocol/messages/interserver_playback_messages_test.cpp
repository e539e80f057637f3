// Playback, talk and snapshot messages between servers.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

using namespace msgtest;

namespace {

// Pins the wire form of playback, talk and snapshot messages with two tables and two direct tests.
// A golden row pairs a filled or untouched message with the exact text it must encode to; a decode
// row pairs received text with the expected result and, where given, a callback that inspects the
// decoded object. The number in a row selects the message and the flag after it tells a request
// from an answer, so both must agree with the type named in Fill or As. The direct tests cover
// width limits and what is left of a password once its message is gone.
TEST(InterserverPlaybackMessages, GoldenRequestsAndAnswers) {
  // The prefix has 16 characters, so 16 + 1007 gives 1023, the longest value the url fields below
  // hold. It is declared ahead of the table because two fill callbacks capture it by reference.
  const std::string longUrl = "rtsp://10.0.0.2/" + std::string(1007, 'u');
  // Key order is part of the expected text, so moving a field in an encoder breaks a row even
  // where a peer that looks keys up by name would not notice. Rows with Nothing() encode an object
  // just as its constructor left it and so pin the default values.
  const GoldenCase cases[] = {
      {"file playback", 20, true,
       Fill<CFLStartPlaybackRequest>([](CFLStartPlaybackRequest& m) {
         // The five numeric fields get five different values so that a swapped pair shows. The
         // order of assignment does not matter: id is set first, yet the body starts with token=3
         // and has id=1 second.
         m.m_id = 1;
         Set(m.m_cameraid, "C1");
         Set(m.m_filename, "f.mp4");
         m.m_source = 2;
         m.m_token = 3;
         m.m_ssId = 4;
         Set(m.m_diskid, "d0");
         m.m_handle = 5;
       }),
       FormRequest("startPlayback", "token=3&id=1&ssId=4&handle=5&source=2&diskid=d0&cameraid=C1&filename=f.mp4")},
      {"file playback answer: url first", 20, false,
       Fill<CFLStartPlaybackResponse>([](CFLStartPlaybackResponse& m) {
         m.m_session = 9;
         m.m_prot = 1;
         Set(m.m_url, "rtsp://s/1");
         m.m_token = 7;
       }),
       XmlAnswer("startPlayback", XmlBody({{"url", "rtsp://s/1"}, {"prot", "1"}, {"session", "9"}, {"token", "7"}}))},
      {"time playback: begintime last", 85, true,
       Fill<CFLTimePlayRequest>([](CFLTimePlayRequest& m) {
         m.m_id = 7;
         m.m_source = 1;
         Set(m.m_cameraid, "C1");
         // The end time is set and written ahead of the begin time, with token and streamid in
         // between. Sorting the two times into a natural order would change the body.
         m.m_endtime = 200;
         m.m_token = 5;
         m.m_streamid = 9;
         m.m_begintime = 100;
       }),
       FormRequest("startTimePlayback", "id=7&source=1&cameraid=C1&endtime=200&token=5&streamid=9&begintime=100")},
      {"time playback answer: session first", 85, false,
       Fill<CFLTimePlayResponse>([](CFLTimePlayResponse& m) {
         Set(m.m_url, "rtsp://s/2");
         // The largest 32-bit value must come out as unsigned digits; a signed conversion would
         // write -1 into the session element.
         m.m_session = 4294967295u;
         m.m_prot = 255;
         m.m_token = 1;
       }),
       XmlAnswer("startTimePlayback",
                 XmlBody({{"session", "4294967295"}, {"prot", "255"}, {"url", "rtsp://s/2"}, {"token", "1"}}))},
      {"storage playback by time: the sender's body", 341, true, Nothing(),
       "POST http://10.0.0.1:9000/issciTimePlayback HTTP/1.1\r\nContent-Length: 0\r\n" +
           AsynchLine("issciTimePlayback") + "\r\n"},
      {"storage playback answer", 341, false,
       Fill<CFLIscsiPlaybackByTimeResponse>([](CFLIscsiPlaybackByTimeResponse& m) {
         Set(m.m_url, "rtsp://s/3");
         m.m_session = 2;
         // A prot of zero is still written as an element of its own, not dropped as if it were
         // unset.
         m.m_prot = 0;
         m.m_token = 6;
       }),
       XmlAnswer("issciTimePlayback", XmlBody({{"session", "2"}, {"prot", "0"}, {"url", "rtsp://s/3"}, {"token", "6"}}))},
      {"domain playback: a url of full width written whole", 110, true,
       Fill<CFLDomainPlayRequest>([&](CFLDomainPlayRequest& m) {
         m.m_id = 3;
         Set(m.m_cameraid, "C2");
         m.m_devtype = 1;
         // token comes after the url on the wire, so a url that is cut, or one that crowds out
         // what follows, shows up as a changed end of the body.
         Set(m.m_url, longUrl);
         m.m_token = 8;
       }),
       FormRequest("startDomainPlayback", "id=3&cameraid=C2&devtype=1&url=" + longUrl + "&token=8")},
      {"domain playback answer", 110, false,
       Fill<CFLDomainPlayResponse>([](CFLDomainPlayResponse& m) {
         m.m_session = 1;
         Set(m.m_url, "u");
         m.m_token = 2;
         m.m_prot = 3;
       }),
       XmlAnswer("startDomainPlayback", XmlBody({{"session", "1"}, {"url", "u"}, {"token", "2"}, {"prot", "3"}}))},
      {"talk: dummy account, url of full width", 100, true,
       Fill<CFLStartTalkRequest>([&](CFLStartTalkRequest& m) {
         Set(m.m_cameraid, "C3");
         Set(m.m_devip, "10.0.0.3");
         m.m_devport = 8000;
         Set(m.m_username, "user-t");
         Set(m.m_userpsw, "pw-t");
         m.m_autiotype = 2;
         Set(m.m_provider, "prov");
         m.m_devtype = 4;
         m.m_type = 5;
         m.m_channelno = 6;
         Set(m.m_url, longUrl);
         m.m_token = 7;
       }),
       FormRequest("startTalk", "cameraid=C3&devport=8000&devip=10.0.0.3&username=user-t&userpsw=pw-t&autiotype=2"
                                "&provider=prov&devtype=4&type=5&channelno=6&url=" + longUrl + "&token=7")},
      {"talk answer as constructed: 8-bit 8000 Hz", 100, false, Nothing(),
       XmlAnswer("startTalk", XmlBody({{"token", "0"},
                                       {"session", "0"},
                                       {"autiotype", "0"},
                                       {"cameraid", ""},
                                       {"url", ""},
                                       {"audiobit", "8"},
                                       {"auSampleRate", "8000"},
                                       {"type", "0"},
                                       {"channelno", "0"}}))},
      {"stop talk", 101, true,
       Fill<CFLStopTalkRequest>([](CFLStopTalkRequest& m) {
         // The request names the camera and channel besides the session. Its answer carries the
         // camera and an empty useless element, which the reader insists on, as the decode table
         // shows.
         Set(m.m_cameraid, "C3");
         m.m_session = 11;
         m.m_type = 1;
         m.m_channelno = 2;
       }),
       FormRequest("stopTalk", "cameraid=C3&session=11&type=1&channelno=2")},
      {"stop talk answer", 101, false,
       Fill<CFLStopTalkResponse>([](CFLStopTalkResponse& m) { Set(m.m_cameraid, "C3"); }),
       XmlAnswer("stopTalk", XmlBody({{"cameraid", "C3"}, {"useless", ""}}))},
      {"snapshot as constructed: snapType 1", 102, true, Nothing(),
       FormRequest("startSnap", "cameraid=&snapType=1&snapStorePath=&snapPixel=0")},
      {"snapshot with a store path", 102, true,
       Fill<CFLSnapRequest>([](CFLSnapRequest& m) {
         Set(m.m_cameraid, "C4");
         m.m_snapType = 2;
         // The colon, slashes and space go out as they are. Percent-encoding this value would
         // change the bytes that the expected body holds.
         Set(m.m_snapStorePath, "D:/snap/a b");
         m.m_snapPixel = 3;
       }),
       FormRequest("startSnap", "cameraid=C4&snapType=2&snapStorePath=D:/snap/a b&snapPixel=3")},
      {"snapshot answer: framing only", 102, false, Nothing(), FramingAnswer("startSnap")},
      {"snapshot task", 103, true,
       Fill<CFLStartSnapTaskRequest>([](CFLStartSnapTaskRequest& m) {
         Set(m.m_cameraid, "C5");
         Set(m.m_snapStorePath, "/p");
         m.m_reserved = 1;
         m.m_begintime = 2;
         m.m_endtime = 3;
         m.m_interval = 4;
         m.m_snapPixel = 5;
       }),
       FormRequest("TaskStartSnap", "cameraid=C5&snapStorePath=/p&reserved=1&begintime=2&endtime=3&interval=4&snapPixel=5")},
      {"snapshot task answer", 103, false, Nothing(), XmlAnswer("TaskStartSnap", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Fixes which elements an answer may lack. A result of 0 means accepted, kCFLFailed a body without
// a required element, and kCFLShortBody a body that is still arriving: Content-Length: 10 followed
// by abc leaves 7 bytes outstanding. With nullptr in place of a callback only the result is
// checked.
TEST(InterserverPlaybackMessages, ReadsReceivedAnswersAndBodies) {
  const std::string longDisk(40, 'd');
  // Gives three kinds of playback answer the same elements, so that the token alone decides the
  // outcome: without it the file and time answers are accepted, while the storage answer fails.
  const auto media = [](bool token) {
    std::vector<std::pair<std::string, std::string>> elements = {{"session", "5"}, {"prot", "1"}, {"url", "rtsp://x"}};
    if (token) elements.push_back({"token", "9"});
    return XmlBody(elements);
  };
  const DecodeCase cases[] = {
      {"file playback answer without token is accepted", 20, false, XmlAnswer("startPlayback", media(false)), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& answer = As<CFLStartPlaybackResponse>(m);
         EXPECT_EQ(answer.m_session, 5u);
         // The missing token leaves the field at zero, so a caller cannot tell an absent token
         // from one sent as 0.
         EXPECT_EQ(answer.m_token, 0u);
         EXPECT_STREQ(answer.m_url, "rtsp://x");
       }},
      {"file playback answer without url fails", 20, false,
       XmlAnswer("startPlayback", XmlBody({{"session", "5"}, {"prot", "1"}})), kCFLFailed, nullptr},
      {"time playback answer without token is accepted", 85, false, XmlAnswer("startTimePlayback", media(false)), 0,
       nullptr},
      {"storage playback answer without token fails", 341, false, XmlAnswer("issciTimePlayback", media(false)),
       kCFLFailed, nullptr},
      {"storage playback answer with all four", 341, false, XmlAnswer("issciTimePlayback", media(true)), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLIscsiPlaybackByTimeResponse>(m).m_token, 9u); }},
      {"domain playback answer without prot fails", 110, false,
       XmlAnswer("startDomainPlayback", XmlBody({{"session", "1"}, {"url", "u"}, {"token", "2"}})), kCFLFailed,
       nullptr},
      {"talk answer without audio format keeps 8 and 8000", 100, false,
       XmlAnswer("startTalk", XmlBody({{"token", "1"}, {"session", "2"}, {"autiotype", "3"}, {"cameraid", "C"},
                                       {"url", "u"}})),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& answer = As<CFLStartTalkResponse>(m);
         // The body has neither audiobit nor auSampleRate, so the values set at construction must
         // survive decoding. A reader that stored 0 for an absent element would lose the 8-bit,
         // 8000 Hz default.
         EXPECT_EQ(answer.m_audiobit, 8u);
         EXPECT_EQ(answer.m_auSampleRate, 8000u);
         EXPECT_EQ(answer.m_autiotype, 3u);
       }},
      {"talk answer without cameraid fails", 100, false,
       XmlAnswer("startTalk", XmlBody({{"token", "1"}, {"session", "2"}, {"autiotype", "3"}, {"url", "u"}})),
       kCFLFailed, nullptr},
      {"stop talk answer without useless fails", 101, false, XmlAnswer("stopTalk", XmlBody({{"cameraid", "C"}})),
       kCFLFailed, nullptr},
      {"file playback: source keeps 8 bits, diskid cut to 31", 20, true,
       FormRequest("startPlayback", "source=257&diskid=" + longDisk), 0,
       [&](orb::DRef<CFLMessage>& m) {
         auto& request = As<CFLStartPlaybackRequest>(m);
         // 257 is 256 + 1, and only the low 8 bits are kept, which leaves 1. The value is neither
         // refused nor limited to 255.
         EXPECT_EQ(request.m_source, 1);
         // Of the 40 characters sent the first 31 stay. The overlong value is shortened and the
         // request as a whole is still accepted.
         EXPECT_EQ(std::string(request.m_diskid), longDisk.substr(0, 31));
       }},
      {"storage playback request: framing only, short body still coming", 341, true,
       "POST http://h:1/issciTimePlayback HTTP/1.1\r\nContent-Length: 10\r\n" + AsynchLine("issciTimePlayback") +
           "\r\nabc",
       kCFLShortBody, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// A url of full width is read back whole (a peer's value is never cut
// below its field).
TEST(InterserverPlaybackMessages, FullWidthUrlsReadBackWhole) {
  const std::string url(1023, 'u');
  CFLStartTalkRequest talk;
  Stamp(talk);
  Set(talk.m_url, url);
  ASSERT_EQ(talk.Encode(), 0);
  // A second, fresh object does the reading, so the url it ends up with can only have come from
  // the encoded text.
  CFLStartTalkRequest talkBack;
  ASSERT_GT(Decode(talkBack, Output(talk)), 0);
  EXPECT_EQ(std::string(talkBack.m_url), url);

  CFLDomainPlayRequest domain;
  // Here the url is 1024 characters, one more than fits. The trailing x is dropped, and token=4
  // must still be found, so shortening a value must not disturb the reading of the keys after it.
  ASSERT_GT(Decode(domain, FormRequest("startDomainPlayback", "url=" + url + "x&token=4")), 0);
  EXPECT_EQ(std::string(domain.m_url), url);
  EXPECT_EQ(domain.m_token, 4u);
}

TEST(InterserverPlaybackMessages, TalkPasswordIsWipedWithTheMessage) {
  EXPECT_FALSE(SecretOutlivesMessage<CFLStartTalkRequest>(
      [](CFLStartTalkRequest& m) {
        Stamp(m);
        Set(m.m_userpsw, "pw-secret-1");
        // Encoding puts the password into the request body as well, so both the field and the
        // encoded text have to be wiped. A failed ASSERT leaves only this callback, not the whole
        // test.
        ASSERT_EQ(m.Encode(), 0);
      },
      "pw-secret-1"));
}

}  // namespace
