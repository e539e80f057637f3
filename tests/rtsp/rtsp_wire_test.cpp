/*
 * Checks the RTSP text and stream code in memory, without a socket. For the sending side, request
 * forms are built into an HTTPRequest, encoded and compared byte for byte, with a fake clock
 * fixing the local time offset. For the receiving side, bytes go into a CRTSPBuffer, CutRtspStream
 * takes whole messages and interleaved frames out of it, and a recording sink turns them into
 * short strings whose order can be compared. The Session header reader, the method and status
 * tables and the limits of the buffer are tested on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/http_common.h"
#include "rtsp/rtsp_buffer.h"
#include "rtsp/rtsp_request_form.h"
#include "rtsp/rtsp_session_header.h"
#include "rtsp/rtsp_stream_cutter.h"
#include "rtsp/rtsp_tables.h"

namespace {

// Local time is UTC in these tests.
class UtcClock : public platform::ClockSource {
 public:
  uint32_t TickCountMs() override { return 0; }
  int64_t MonotonicNs() override { return 0; }
  int64_t UnixTimeMs() override { return 0; }
  // The same offset for every moment asked about, so there are no daylight saving changes.
  int32_t UtcOffsetSeconds(int64_t) override { return m_offset; }
  // Seconds east of UTC; a test may change it before it encodes.
  int32_t m_offset = 0;
};

// Installs the fake clock process-wide for the length of one test. The clock is a member, so
// TearDown has to take it out again before the fixture is destroyed, or the global pointer would
// dangle.
class RtspRequestBytes : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClockSource(&m_clock); }
  void TearDown() override { platform::SetClockSource(nullptr); }

  // Builds and encodes one form and returns its bytes. A refused build gives an empty string, so a
  // test that needs the reason passes result.
  std::string Encode(const RtspRequestForm& form, int32_t* result = nullptr) {
    HTTPRequest* request = new HTTPRequest();
    request->AddRef();
    const int32_t r = BuildRtspRequest(form, request);
    if (result != nullptr) *result = r;
    std::string text;
    // The text is copied by its stated length, and before Release, because the output belongs to
    // the request.
    if (r == kRtspBuildOk && request->Encode() != nullptr) text.assign(request->m_output, request->m_outputLength);
    request->Release();
    return text;
  }

  UtcClock m_clock;
};

constexpr int64_t k20240102_030405 = 1704164645;  // 2024-01-02 03:04:05 UTC
// 2024-01-02 04:00:00 UTC, 3355 seconds after the other.
constexpr int64_t k20240102_040000 = 1704168000;

// Pins the exact output for each kind of form, including header order. The rows mostly differ in
// one setting, so they also show which field wins when several are set.
TEST_F(RtspRequestBytes, EveryFormHasItsExactBytes) {
  struct Case {
    const char* name;
    RtspRequestForm form;
    const char* bytes;
  };
  // Common start of the cases: token 77 becomes the ?token=77 suffix of the URL and cseq 5 the
  // CSeq header. Fields not set here or in a case keep their defaults.
  auto form = [](int32_t op) {
    RtspRequestForm f;
    f.operation = op;
    f.url = "rtsp://10.0.0.5:554/live/ch1";
    f.token = 77;
    f.cseq = 5;
    return f;
  };
  std::vector<Case> cases;
  {
    RtspRequestForm f = form(kRtspFormSetup);
    f.destination = true;
    f.destinationHost = "10.1.2.3";
    f.destinationPort = 5000;
    // The destination wins: the header carries 5000-5001, the destination port and the one after
    // it, and this 6000 appears nowhere.
    f.clientRtpPort = 6000;
    cases.push_back({"setup to a destination", f,
                     "SETUP rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Transport: RTP/AVP/UDP;unicast;destination=10.1.2.3;client_port=5000-5001\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormSetup);
    f.clientRtpPort = 6000;
    // Has no effect here: with a client port set, the request asks for UDP whatever the transport
    // says.
    f.transport = kRtpInterleaved;
    cases.push_back({"setup with a client port", f,
                     "SETUP rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Transport: RTP/AVP/UDP;unicast;client_port=6000-6001\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormSetup);
    // With neither destination nor client port, the transport field decides the Transport header.
    f.transport = kRtpInterleaved;
    cases.push_back({"setup interleaved", f,
                     "SETUP rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Transport: RTP/AVP/TCP; interleaved=0-1\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormSetup);
    f.transport = kRtpOverTcpFramed;
    cases.push_back({"setup framed tcp", f,
                     "SETUP rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Transport: RTP/AVP/KXTP;unicast\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPlay);
    // Only the id before the semicolon is sent back; the timeout parameter is dropped.
    f.session = "12345678;timeout=60";
    cases.push_back({"live play: no speed, no range", f,
                     "PLAY rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Session: 12345678\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPlay);
    // Media type 2 is what brings in the Speed and Range headers; the live case above leaves it at
    // its default and gets neither.
    f.mediaType = 2;
    f.speed = 2.0f;
    f.start = k20240102_030405;
    f.end = k20240102_040000;
    f.session = "99";
    cases.push_back({"playback with speed and clock range", f,
                     "PLAY rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Range: clock=20240102T030405Z-20240102T040000Z\r\nSession: 99\r\nSpeed: 2.000\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPlay);
    f.mediaType = 2;
    // Mode 0 replaces the number with the word full. Both times are still zero, which gives
    // "Range: 0" rather than a clock range.
    f.speedMode = 0;
    cases.push_back({"playback at full speed from zero", f,
                     "PLAY rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Range: 0\r\nSpeed: full\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPlay);
    f.mediaType = 2;
    // The end stays zero, and one zero time is enough to leave the Range header out; the speed
    // falls back to its default of 1.
    f.start = k20240102_030405;
    cases.push_back({"playback with one time zero: no range", f,
                     "PLAY rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Speed: 1.000\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPlay);
    f.mediaType = 2;
    // Both times are zero as in the full speed case, but this mode suppresses even "Range: 0".
    f.rangeMode = 1;
    f.speed = 0.5f;
    cases.push_back({"playback without range", f,
                     "PLAY rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Speed: 0.500\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPlayFromOffset);
    // For this operation start is a byte position, not a time. The value is above 4294967295, so
    // any narrowing to 32 bits would show in the text.
    f.start = 123456789012LL;
    cases.push_back({"play from a byte offset", f,
                     "PLAY rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Range: byte=123456789012-\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPlayRange);
    // The end stays zero and is printed as the epoch, 19700101T000000Z, where the playback form
    // would drop the whole range.
    f.start = k20240102_030405;
    cases.push_back({"play a clock range without zero tests", f,
                     "PLAY rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Range: clock=20240102T030405Z-19700101T000000Z\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPause);
    f.session = "99";
    cases.push_back({"pause", f,
                     "PAUSE rtsp://10.0.0.5:554/live/ch1?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n"
                     "Session: 99\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormTeardown);
    f.url = "rtsp://a/1|rtsp://b/2|rtsp://c/3";
    f.candidate = 1;
    cases.push_back({"teardown on the second alternative", f,
                     "TEARDOWN rtsp://b/2?token=77 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n\r\n"});
  }
  {
    RtspRequestForm f = form(kRtspFormPause);
    // Index 2 does not exist in a URL with a single alternative, so the URL part comes out empty
    // and only the token suffix is left.
    f.candidate = 2;
    // Above 2147483647, so a token printed as a signed number would come out negative.
    f.token = 4000000000u;
    cases.push_back({"a url without alternatives on the third server", f,
                     "PAUSE ?token=4000000000 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 5\r\n\r\n"});
  }
  for (const Case& c : cases) EXPECT_EQ(Encode(c.form), c.bytes) << c.name;
}

TEST_F(RtspRequestBytes, LocalTimeFollowsTheClockOffset) {
  // Eight hours ahead: 03:04:05 becomes 11:04:05 and 04:00:00 becomes 12:00:00. The trailing Z
  // stays, although the digits are now local time.
  m_clock.m_offset = 8 * 3600;
  RtspRequestForm f;
  f.operation = kRtspFormPlayRange;
  f.start = k20240102_030405;
  f.end = k20240102_040000;
  EXPECT_NE(Encode(f).find("Range: clock=20240102T110405Z-20240102T120000Z\r\n"), std::string::npos);
}

// Covers the limits of the builder: whatever does not fit is refused as a whole with a result
// code, not sent shortened.
TEST_F(RtspRequestBytes, RefusesWhatDoesNotFitAndUnknownOperations) {
  int32_t result = 0;
  RtspRequestForm f;
  f.operation = 9;
  Encode(f, &result);
  EXPECT_EQ(result, kRtspBuildUnknownOperation);

  // The host alone is 120 characters, more than the Transport header has room for.
  const std::string longHost(120, 'h');
  f.operation = kRtspFormSetup;
  f.destination = true;
  f.destinationHost = longHost.c_str();
  EXPECT_EQ(Encode(f, &result), "");
  EXPECT_EQ(result, kRtspBuildTooLong);

  // A session id goes whole up to 1024 characters, never cut.
  const std::string longestSession(1024, 's');
  // Starting from a fresh form drops the oversized destination, so the next results depend on the
  // session alone.
  f = RtspRequestForm();
  f.operation = kRtspFormPause;
  f.session = longestSession.c_str();
  EXPECT_NE(Encode(f, &result).find("\r\nSession: " + longestSession + "\r\n"), std::string::npos);
  EXPECT_EQ(result, kRtspBuildOk);
  // 1025 characters, one past the limit.
  const std::string longSession = longestSession + "s";
  f.session = longSession.c_str();
  Encode(f, &result);
  EXPECT_EQ(result, kRtspBuildTooLong);

  // The form is reset again below, so this refusal can come only from the URL. Its limit is its
  // own: 1020 characters fail here although a session id of 1024 passes.
  const std::string longUrl(1020, 'u');
  f = RtspRequestForm();
  f.operation = kRtspFormPause;
  f.url = longUrl.c_str();
  Encode(f, &result);
  EXPECT_EQ(result, kRtspBuildTooLong);
}

// The request names no stream: its target is a star, and the 41 passed in comes back as the CSeq.
// There is no Session header either.
TEST(RtspOptions, KeepAliveIsStarWithOnlyCSeq) {
  HTTPRequest* request = new HTTPRequest();
  request->AddRef();
  ASSERT_EQ(BuildRtspOptions(41, request), kRtspBuildOk);
  ASSERT_NE(request->Encode(), nullptr);
  EXPECT_EQ(std::string(request->m_output, request->m_outputLength),
            "OPTIONS * RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 41\r\n\r\n");
  request->Release();
}

TEST(RtspSessionHeader, IdAndStatedTimeoutFromTheHeaderText) {
  struct Case {
    std::string value;
    RtspSessionRead result;
    std::string id;
    int32_t timeout;
  };
  // Exactly at the limit: accepted with a timeout behind it, refused as too long with one more
  // character.
  const std::string longest(kRtspSessionIdMax, 'z');
  // Blanks around the id, names and values are ignored, and the name timeout matches in any case
  // but only as a whole word, so timeouts=5 does not count. A missing, partly numeric or negative
  // timeout gives 0 without spoiling the result: "s;timeout=6x" is still kOk with id "s".
  const Case cases[] = {
      {"12345678", RtspSessionRead::kOk, "12345678", 0},
      {"12345678;timeout=60", RtspSessionRead::kOk, "12345678", 60},
      {" ab-c ; Timeout = 7 ;x=1", RtspSessionRead::kOk, "ab-c", 7},
      {"s;other=1;timeout=30", RtspSessionRead::kOk, "s", 30},
      {"s;timeout=", RtspSessionRead::kOk, "s", 0},
      {"s;timeout=6x", RtspSessionRead::kOk, "s", 0},
      {"s;timeout=-5", RtspSessionRead::kOk, "s", 0},
      {"s;timeouts=5", RtspSessionRead::kOk, "s", 0},
      {longest + ";timeout=60", RtspSessionRead::kOk, longest, 60},
      {longest + "z", RtspSessionRead::kTooLong, "", 0},
      {"", RtspSessionRead::kEmpty, "", 0},
      {" ;timeout=60", RtspSessionRead::kEmpty, "", 0},
  };
  for (const Case& c : cases) {
    // A new header for every row, so no id or timeout can be left over from the row before.
    RtspSessionHeader header;
    // Cut to 40 characters to keep the message readable for the rows with a very long id.
    EXPECT_EQ(ReadRtspSession(c.value, &header), c.result) << c.value.substr(0, 40);
    EXPECT_EQ(std::string(header.id), c.id) << c.value.substr(0, 40);
    EXPECT_EQ(header.timeout, c.timeout) << c.value.substr(0, 40);
  }
}

// A Session header longer than the other fields' bound arrives whole.
TEST(RtspSessionHeader, DecoderKeepsALongSessionWhole) {
  const std::string id(kRtspSessionIdMax, '7');
  const std::string text = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession:  " + id + ";timeout=60 \r\n\r\n";
  HTTPResponse* response = new HTTPResponse();
  response->AddRef();
  ASSERT_GE(response->Decode(text.data(), static_cast<int32_t>(text.size())), 0);
  // The blanks on both sides are gone but the timeout is still attached: the decoder does not
  // split the value, that is left to ReadRtspSession.
  EXPECT_EQ(std::string(response->m_session), id + ";timeout=60");
  response->Release();
}

TEST(RtspTables, MethodsAndStatusesComeFromOneTable) {
  EXPECT_EQ(FindRtspMethod(kHTTPMethodSetParameter)->handler, &IRTSPListener::OnServerRequest);
  // REDIRECT is in the table without a handler, while POST below has no entry at all. A caller has
  // to tell these two nulls apart.
  EXPECT_EQ(FindRtspMethod(kHTTPMethodRedirect)->handler, nullptr);
  EXPECT_EQ(FindRtspMethod(kHTTPMethodPost), nullptr);
  EXPECT_STREQ(FindRtspMethod(kHTTPMethodTeardown)->name, "TEARDOWN");
  EXPECT_STREQ(RtspStatusText(454), "Session Not Found");
  EXPECT_EQ(RtspAnswerCode(200), 0);
  EXPECT_EQ(RtspAnswerCode(204), 0);
  // A failing status is added to 1003000, so 454 gives 1003454; the two success statuses above
  // give 0.
  EXPECT_EQ(RtspAnswerCode(454), 1003454);
  EXPECT_EQ(RtspAnswerCode(302), 1003302);
}

// Records what the cutter hands over, as text: "R<status>/<cseq>",
// "Q<method>/<cseq>" and "F<channel>:<bytes>".
class RecordingSink : public IRtspStreamSink {
 public:
  void OnRtspMessage(HTTPCommon* message) override {
    // The kind has to be tested before the cast, since only a response may be read as
    // HTTPResponse.
    if (message->m_kind == HTTPCommon::kKindResponse) {
      m_events.push_back("R" + std::to_string(static_cast<HTTPResponse*>(message)->m_status) + "/" +
                         message->m_cseq);
    } else {
      m_events.push_back("Q" + std::to_string(message->m_method) + "/" + message->m_cseq);
    }
  }
  void OnInterleavedFrame(int32_t channel, const uint8_t* data, int32_t len) override {
    // Built from pointer and length, so binary payloads are kept whole and an empty frame still
    // leaves a visible "F0:".
    m_events.push_back("F" + std::to_string(channel) + ":" +
                       std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(len)));
  }
  std::vector<std::string> m_events;
};

// Builds an interleaved frame: a dollar sign, one channel byte, the payload length as two bytes
// with the high one first, then the payload. A payload of 300 bytes gets the length bytes 1 and
// 44. The length field holds at most 65535.
std::string Frame(int channel, const std::string& payload) {
  std::string f = "$";
  f += static_cast<char>(channel);
  f += static_cast<char>(payload.size() >> 8);
  f += static_cast<char>(payload.size() & 0xff);
  return f + payload;
}

// Neither of these answers has a Content-Length, so each ends at its blank line.
const char kSetupAnswer[] = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 1234\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n";
const char kPlayAnswer[] = "RTSP/1.0 454 Session Not Found\r\nCSeq: 4\r\n\r\n";

TEST(RtspStreamCutter, ResponseSplitOverTwoReadsIsDeliveredOnceAfterTheSecond) {
  CRTSPBuffer buffer;
  RecordingSink sink;
  const std::string text = kSetupAnswer;
  // The first line takes 17 bytes, so the read breaks off after "CSe", in the middle of a header
  // name.
  buffer.AddData(text.data(), 20);
  // An incomplete message is no error: the result is 0 and the bytes stay in the buffer for the
  // next call.
  EXPECT_EQ(CutRtspStream(&buffer, false, &sink), 0);
  EXPECT_TRUE(sink.m_events.empty());
  buffer.AddData(text.data() + 20, static_cast<int32_t>(text.size() - 20));
  EXPECT_EQ(CutRtspStream(&buffer, false, &sink), 0);
  EXPECT_EQ(sink.m_events, std::vector<std::string>{"R200/3"});
  EXPECT_EQ(buffer.Unread(), 0);
}

TEST(RtspStreamCutter, SeveralMessagesInOneReadAreDeliveredInOrder) {
  CRTSPBuffer buffer;
  RecordingSink sink;
  const std::string text = std::string(kSetupAnswer) + kPlayAnswer +
                           "SET_PARAMETER rtsp://x RTSP/1.0\r\nCSeq: 9\r\nSession: 1234\r\n\r\n" + "RTSP/1.0 200";
  buffer.AddData(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(CutRtspStream(&buffer, false, &sink), 0);
  // 29 is the method number the decoder gives SET_PARAMETER; requests from the server come through
  // the same sink as answers.
  EXPECT_EQ(sink.m_events, (std::vector<std::string>{"R200/3", "R454/4", "Q29/9"}));
  // The unfinished "RTSP/1.0 200" at the end is 12 bytes and stays unread.
  EXPECT_EQ(buffer.Unread(), 12);
}

// Tries every split point, including those inside a frame header, a length field or the blank line
// of an answer. The events must not depend on how the bytes were divided into reads.
TEST(RtspStreamCutter, InterleavedStreamSplitAtEveryOffsetGivesTheSameEvents) {
  const std::string stream = Frame(0, "rtp-1") + kSetupAnswer + Frame(1, "rtcp") + Frame(0, "") +
                             Frame(0, std::string(300, 'z')) + kPlayAnswer + Frame(0, "last");
  const std::vector<std::string> expected = {"F0:rtp-1", "R200/3", "F1:rtcp", "F0:", "F0:" + std::string(300, 'z'),
                                             "R454/4", "F0:last"};
  // Both ends are included: at cut 0 the first read is empty, at the full size the second one is.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    CRTSPBuffer buffer;
    RecordingSink sink;
    buffer.AddData(stream.data(), static_cast<int32_t>(cut));
    CutRtspStream(&buffer, true, &sink);
    buffer.AddData(stream.data() + cut, static_cast<int32_t>(stream.size() - cut));
    CutRtspStream(&buffer, true, &sink);
    ASSERT_EQ(sink.m_events, expected) << "cut at " << cut;
    ASSERT_EQ(buffer.Unread(), 0) << "cut at " << cut;
  }
}

TEST(RtspStreamCutter, FrameBehindAnAnswerInTheSameReadIsDeliveredAtOnce) {
  CRTSPBuffer buffer;
  RecordingSink sink;
  const std::string text = std::string(kPlayAnswer) + Frame(0, "eod");
  buffer.AddData(text.data(), static_cast<int32_t>(text.size()));
  // One call has to deliver both; if the frame were left for the next read, it would wait for
  // bytes that may not come.
  CutRtspStream(&buffer, true, &sink);
  EXPECT_EQ(sink.m_events, (std::vector<std::string>{"R454/4", "F0:eod"}));
}

TEST(RtspStreamCutter, PartialFrameWaitsForTheRest) {
  CRTSPBuffer buffer;
  RecordingSink sink;
  const std::string frame = Frame(0, std::string(1400, 'p'));
  // 1004 bytes are the 4 of the frame header and 1000 of the 1400 payload bytes.
  buffer.AddData(frame.data(), 1004);
  CutRtspStream(&buffer, true, &sink);
  EXPECT_TRUE(sink.m_events.empty());
  // The frame header is still unread too: nothing is consumed until the frame is complete.
  EXPECT_EQ(buffer.Unread(), 1004);
  buffer.AddData(frame.data() + 1004, static_cast<int32_t>(frame.size() - 1004));
  CutRtspStream(&buffer, true, &sink);
  ASSERT_EQ(sink.m_events.size(), 1u);
}

// Bytes that can never become a message stop the cut with -1, after what
// came before them was delivered; bytes that may still complete wait (0).
TEST(RtspStreamCutter, BytesThatNeverBecomeAMessageStopTheStream) {
  const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: ";
  // The head "RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: NNNNNN\r\n\r\n" is 52 bytes.
  const int32_t headOf6Digits = static_cast<int32_t>(head.size()) + 6 + 4;
  struct Case {
    const char* name;
    bool interleaved;
    std::string bytes;
    int32_t result;
    std::vector<std::string> events;
  };
  // In the row with the shorter length, the body is the four bytes "v=0\r". The "\n" after it is
  // skipped as a line break between messages, and "o=- 0 0" is then no valid first line, hence -1
  // after R200/3. The two boundary rows make head and body together kSize - 1 bytes, which can
  // still arrive, and kSize, which cannot.
  const Case cases[] = {
      {"negative length", false, head + "-5\r\n\r\n", -1, {}},
      {"length not digits", false, head + "12x\r\n\r\n", -1, {}},
      {"length past int32", false, head + "2147483648\r\n\r\n", -1, {}},
      {"body longer than the buffer", false, head + "600000\r\n\r\nabc", -1, {}},
      {"body just fits the buffer", false,
       head + std::to_string(CRTSPBuffer::kSize - 1 - headOf6Digits) + "\r\n\r\nabc", 0, {}},
      {"body one past the buffer", false,
       head + std::to_string(CRTSPBuffer::kSize - headOf6Digits) + "\r\n\r\nabc", -1, {}},
      {"larger length waits", false, head + "100\r\n\r\nabc", 0, {}},
      {"garbage line", false, "HELLO\r\n", -1, {}},
      {"garbage after an answer", false, std::string(kPlayAnswer) + "\x01\x02\n", -1, {"R454/4"}},
      {"shorter length leaves body lines", false, head + "4\r\n\r\nv=0\r\no=- 0 0\r\n", -1, {"R200/3"}},
      {"garbage after a frame", true, Frame(0, "rtp") + "xyz\r\n", -1, {"F0:rtp"}},
      {"line breaks between messages", true, "\r\n" + std::string(kPlayAnswer) + "\r\n\n" + Frame(0, "a") + "\r\n",
       0, {"R454/4", "F0:a"}},
      {"unfinished first line waits", false, "RTSP/1.0 2", 0, {}},
  };
  for (const Case& c : cases) {
    CRTSPBuffer buffer;
    RecordingSink sink;
    // The bytes must be accepted first, so that a -1 below comes from the cutter and not from a
    // full buffer.
    ASSERT_EQ(buffer.AddData(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), 0) << c.name;
    EXPECT_EQ(CutRtspStream(&buffer, c.interleaved, &sink), c.result) << c.name;
    EXPECT_EQ(sink.m_events, c.events) << c.name;
  }
}

TEST(RtspBuffer, ArrivalBeyondTheAreaEmptiesItAndIsDropped) {
  CRTSPBuffer buffer;
  std::vector<char> bytes(CRTSPBuffer::kSize, 'a');
  ASSERT_EQ(buffer.AddData(bytes.data(), 400000), 0);
  buffer.Consume(100);
  ASSERT_EQ(buffer.AddData(bytes.data(), 100000), 0);  // compacted to fit
  // 400000 less the 100 consumed, plus 100000.
  EXPECT_EQ(buffer.Unread(), 499900);
  testing::internal::CaptureStdout();
  // 499900 unread plus 12100 makes 512000, one byte more than an empty buffer accepts at the end
  // of this test.
  EXPECT_EQ(buffer.AddData(bytes.data(), 12100), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "warning: drop rtsp data, due to length-exceed. \n");
  // The refused arrival also takes the older unread bytes with it, so the stream does not go on
  // with a gap in its middle.
  EXPECT_EQ(buffer.Unread(), 0);
  // The buffer is usable again after the drop, and 511999 bytes fit in one arrival.
  EXPECT_EQ(buffer.AddData(bytes.data(), 511999), 0);
}

}  // namespace
