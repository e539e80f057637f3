/*
 * Drives one RTSP client module against a scripted server on the loopback address and checks both
 * sides of it. A test posts a request message, reads the text the module puts on the wire, writes
 * back a hand-made answer and waits for the reply in a recording queue. Replies to requests,
 * notices of a lost connection and end-of-data notices come back on three separate queues. The
 * queues have to run before the module starts and until it has stopped. Unix time comes from a
 * clock the tests move by hand, so keep-alive times of many seconds take no real waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/d_message_queue.h"
#include "base/d_timer_mgr.h"
#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_message.h"
#include "core/stream_event_msgs.h"
#include "modules/media/rtsp_client_comm_mdl.h"
#include "platform/clock.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtsp/rtsp_test_recorders.h"
#include "rtsp/rtsp_test_server.h"
#include "support/wait.h"
#include "tpsocket/tp_tcp_client.h"

namespace {

using Qovra::CRTSPClientCommMdl;
using Qovra::QOVRAMessage;
using Qovra::RtstMsg;
using rtsp_test::RecordingMedia;
using rtsp_test::RecordingQueue;
using rtsp_test::ScriptedServer;

// Seconds since 1970 that the test moves; the other clocks run on.
class SteppedClock : public platform::ClockSource {
 public:
  // The cast keeps the low 32 bits, so this count wraps to zero after about 49.7 days of steady
  // time.
  uint32_t TickCountMs() override { return static_cast<uint32_t>(MonotonicNs() / 1000000); }
  int64_t MonotonicNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Time stands still between steps and moves in whole seconds, so a check one second before a
  // limit cannot drift over it on a slow machine.
  int64_t UnixTimeMs() override { return m_seconds.load() * 1000; }
  int32_t UtcOffsetSeconds(int64_t) override { return 0; }
  // Atomic because the test moves it while the module's worker may be reading the time.
  std::atomic<int64_t> m_seconds{1700000000};
};

// Lends the module the fixture's timers and queues. The pointers are not owned here, so what they
// point to must outlive the module that holds this object.
class TestEnv : public Qovra::RtspClientEnv {
 public:
  TestEnv(orb::DTimerMgr* timers, orb::DMessageQueue* transit, orb::DMessageQueue* callback)
      : m_timers(timers), m_transit(transit), m_callback(callback) {}
  // Counts up before returning: starting from 100, the first request of a new module carries CSeq
  // 101, the number several tests write into their answers.
  int32_t NextRequestSeq() override { return ++m_seq; }
  orb::DTimerMgr* GetTimerMgr() override { return m_timers; }
  orb::DMessageQueue* GetTransitQueue() override { return m_transit; }
  orb::DMessageQueue* GetCallbackQueue() override { return m_callback; }
  const char* GetCmsHost() override { return "10.1.2.3"; }
  // Public so that a test can read the last number handed out and work out the CSeq of a
  // keep-alive it did not post itself.
  std::atomic<int32_t> m_seq{100};

 private:
  orb::DTimerMgr* m_timers;
  orb::DMessageQueue* m_transit;
  orb::DMessageQueue* m_callback;
};

// Holds what each test shares. The module is declared after the clock, timers and queues, so it is
// destroyed before them.
class RtspModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a module exists, so that a module takes its first time reading from the stepped
    // clock too.
    platform::SetClockSource(&m_clock);
    for (RecordingQueue* q : {m_replies.Get(), m_transit.Get(), m_callback.Get()}) ASSERT_EQ(q->Start(), 0);
  }
  // The module stops first because stopping answers requests still parked, and those replies need
  // running queues. The null check covers tests that have already let go of the module. The clock
  // is unhooked last, before the member it points to is destroyed.
  void TearDown() override {
    if (m_module) m_module->Stop();
    m_module = nullptr;
    for (RecordingQueue* q : {m_replies.Get(), m_transit.Get(), m_callback.Get()}) q->Stop();
    platform::SetClockSource(nullptr);
  }
  void Make(int32_t transport, uint32_t port) {
    auto* env = new TestEnv(&m_timers, m_transit.Get(), m_callback.Get());
    // The module owns the environment through the unique_ptr below; this raw pointer is good only
    // as long as that module lives.
    m_env = env;
    // The 7 is the module's id, which the tests find again in replies and in the disconnect
    // notice. Transport 1 asks for KXTP and 2 for interleaved TCP in the SETUP. A repeated call
    // replaces the module and its environment, so CSeq numbers start again at 101.
    m_module = orb::DRef<CRTSPClientCommMdl>(
        new CRTSPClientCommMdl(nullptr, 7, transport, true, std::unique_ptr<Qovra::RtspClientEnv>(env)));
    // Only the first of the three candidate addresses is filled in, so a lost connection can lead
    // back to this server alone.
    m_module->InitServer("127.0.0.1", port, "", 0, nullptr, 0, nullptr, 0);
    ASSERT_EQ(m_module->Start(), 0);
  }
  orb::DRef<QOVRAMessage> Request(int32_t operation, int32_t mediaType = 1) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(5102);
    RtstMsg* body = msg->GetBodyAs<RtstMsg>();
    body->m_operation = operation;
    body->m_mediaType = mediaType;
    // Two URLs joined by a bar. The first test shows the part before the bar on the wire, with the
    // token added as "?token=5".
    body->m_url = "rtsp://127.0.0.1/live/ch1|rtsp://b/live/ch1";
    body->m_token = 5;
    return msg;
  }
  // The reply is the posted message itself, handed to m_replies with its result filled in. Tests
  // therefore compare pointers to tell which request was answered.
  void Post(const orb::DRef<QOVRAMessage>& msg) {
    ASSERT_EQ(QOVRAMessage::Post(msg.Get(), m_module.Get(), m_replies.Get(), true), 0);
  }

  SteppedClock m_clock;
  orb::DTimerMgr m_timers;
  orb::DRef<RecordingQueue> m_replies{new RecordingQueue};
  orb::DRef<RecordingQueue> m_transit{new RecordingQueue};
  orb::DRef<RecordingQueue> m_callback{new RecordingQueue};
  orb::DRef<CRTSPClientCommMdl> m_module;
  TestEnv* m_env = nullptr;
};

// Two requests are under way at once and the later one is answered first, so replies have to be
// matched by CSeq and not by order of sending.
TEST_F(RtspModule, AnswersArriveInAnyOrderAndEachReachesItsOwnRequest) {
  ScriptedServer server;
  Make(1, static_cast<uint32_t>(server.Port()));
  orb::DRef<QOVRAMessage> setup = Request(Qovra::kRtspSetup);
  Post(setup);
  ASSERT_TRUE(server.Accept());
  EXPECT_EQ(server.ReadRequest(),
            "SETUP rtsp://127.0.0.1/live/ch1?token=5 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 101\r\n"
            "Transport: RTP/AVP/KXTP;unicast\r\n\r\n");
  orb::DRef<QOVRAMessage> play = Request(Qovra::kRtspPlay);
  // The timeout parameter is there to be dropped: the PLAY on the wire names "1234" alone.
  play->GetBodyAs<RtstMsg>()->m_session = "1234;timeout=60";
  Post(play);
  EXPECT_EQ(server.ReadRequest(),
            "PLAY rtsp://127.0.0.1/live/ch1?token=5 RTSP/1.0\r\nContent-Length: 0\r\nCSeq: 102\r\n"
            "Session: 1234\r\n\r\n");
  const std::string setupAnswer =
      "RTSP/1.0 200 OK\r\nCSeq: 101\r\nSession: 1234;timeout=60\r\nTransport: RTP/AVP/KXTP;server_port=9000\r\n\r\n";
  // The first 30 characters of the SETUP answer end two letters into its Session header: 17 for
  // the status line, 11 for the CSeq line, then "Se". The module must deliver the complete 454
  // answer and keep this piece until the rest comes.
  ASSERT_TRUE(server.Write("RTSP/1.0 454 Session Not Found\r\nCSeq: 102\r\n\r\n" + setupAnswer.substr(0, 30)));
  orb::DRef<QOVRAMessage> first = m_replies->WaitFor(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Get(), play.Get());
  // An error status is added to the base 1003000, so 454 gives 1003454.
  EXPECT_EQ(first->GetBody()->m_result, 1003454);
  EXPECT_EQ(first->GetBodyAs<RtstMsg>()->m_rtspModuleId, 7);
  ASSERT_TRUE(server.Write(setupAnswer.substr(30)));
  // WaitFor counts from the start of the queue, so the second reply is asked for as 2 although the
  // first was already looked at.
  orb::DRef<QOVRAMessage> second = m_replies->WaitFor(2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second.Get(), setup.Get());
  EXPECT_EQ(second->GetBody()->m_result, 0);
  EXPECT_STREQ(second->GetBodyAs<RtstMsg>()->m_session.c_str(), "1234");
  EXPECT_STREQ(second->GetBodyAs<RtstMsg>()->m_transport.c_str(), "RTP/AVP/KXTP;server_port=9000");
}

TEST_F(RtspModule, ServerSetParameterBecomesTheEndOfDataNoticeWithoutAnswer) {
  ScriptedServer server;
  Make(0, static_cast<uint32_t>(server.Port()));
  // This request is there to open the connection. It gets no answer and stays parked until the
  // module stops.
  orb::DRef<QOVRAMessage> pause = Request(Qovra::kRtspPause);
  Post(pause);
  ASSERT_TRUE(server.Accept());
  server.ReadRequest();
  ASSERT_TRUE(server.Write("SET_PARAMETER rtsp://h/x RTSP/1.0\r\nCSeq: 1\r\nSession: 1234\r\n\r\n"));
  orb::DRef<QOVRAMessage> over = m_callback->WaitFor(1);
  ASSERT_TRUE(over);
  ASSERT_NE(over->GetBodyAs<Qovra::DataOverMsg>(), nullptr);
  // The Session text of the server's request arrives as a number in the notice.
  EXPECT_EQ(over->GetBodyAs<Qovra::DataOverMsg>()->m_sessionNumber, 1234);
  EXPECT_EQ(over->GetBody()->m_kind, Qovra::kMsgKindNotify);
  // The next bytes on the wire are the next request: nothing answered it.
  Post(Request(Qovra::kRtspTeardown));
  EXPECT_EQ(server.ReadRequest().substr(0, 9), "TEARDOWN ");
}

TEST_F(RtspModule, LostConnectionAnswersParkedRequestsAndOnlyTheKeptServerIsRetried) {
  ScriptedServer server;
  Make(0, static_cast<uint32_t>(server.Port()));
  orb::DRef<QOVRAMessage> play = Request(Qovra::kRtspPlay);
  Post(play);
  ASSERT_TRUE(server.Accept());
  server.ReadRequest();
  // Ends the accepted connection while the server goes on listening, which lets the second Accept
  // below succeed.
  server.Close();
  orb::DRef<QOVRAMessage> answered = m_replies->WaitFor(1);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->GetBody()->m_result, Qovra::kReplyRtspUnreachable);
  orb::DRef<QOVRAMessage> lost = m_transit->WaitFor(1);
  ASSERT_TRUE(lost);
  ASSERT_NE(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>(), nullptr);
  // The notice names the lost module by the id given in Make.
  EXPECT_EQ(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>()->m_sessionId, 7);

  // The next request connects again to the same server.
  Post(Request(Qovra::kRtspPause));
  ASSERT_TRUE(server.Accept());
  EXPECT_EQ(server.ReadRequest().substr(0, 6), "PAUSE ");
  EXPECT_TRUE(m_module->IsConnected());
}

// An answer that can never be cut would hold back every later one: the
// connection is given up as lost, so the parked request is answered and the
// transit module told, and the next request connects again.
TEST_F(RtspModule, AnswerThatCanNeverBeCutEndsTheConnectionAsALostOne) {
  // A negative length gives no end to cut at, and 900000 bytes are more than a buffer that 600000
  // already overflow. In the third answer two body bytes, "v=", are taken and the remaining
  // "0\r\n" begins no message.
  const std::string answers[] = {
      "RTSP/1.0 200 OK\r\nCSeq: 101\r\nContent-Length: -1\r\n\r\n",
      "RTSP/1.0 200 OK\r\nCSeq: 101\r\nContent-Length: 900000\r\n\r\n",
      "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 2\r\n\r\nv=0\r\n",
      "\x7f\x45LF garbage\r\n",
      // A head that never ends overflows the receive buffer.
      "RTSP/1.0 200 OK\r\nCSeq: 101\r\nX-Pad: " + std::string(600000, 'a'),
  };
  // The queues outlast the modules made in the loop, so the counts run on. Each round takes two
  // replies, for the PLAY and the PAUSE, and one notice: round 2 waits for replies 3 and 4 and
  // notice 2.
  size_t replies = 0;
  size_t notices = 0;
  for (const std::string& raw : answers) {
    // A short label for failure output, as the last answer is over 600000 characters long.
    const std::string answer = raw.substr(0, 60);
    ScriptedServer server;
    Make(0, static_cast<uint32_t>(server.Port()));
    orb::DRef<QOVRAMessage> play = Request(Qovra::kRtspPlay);
    Post(play);
    ASSERT_TRUE(server.Accept()) << answer;
    server.ReadRequest();
    // The client may drop the connection before the last bytes are taken.
    server.WriteAll(raw);
    orb::DRef<QOVRAMessage> answered = m_replies->WaitFor(++replies);
    ASSERT_TRUE(answered) << answer;
    EXPECT_EQ(answered.Get(), play.Get()) << answer;
    EXPECT_EQ(answered->GetBody()->m_result, Qovra::kReplyRtspUnreachable) << answer;
    orb::DRef<QOVRAMessage> lost = m_transit->WaitFor(++notices);
    ASSERT_TRUE(lost) << answer;
    EXPECT_NE(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>(), nullptr) << answer;
    Post(Request(Qovra::kRtspPause));
    ASSERT_TRUE(server.Accept()) << answer;
    EXPECT_EQ(server.ReadRequest().substr(0, 6), "PAUSE ") << answer;
    // Stopping answers the parked PAUSE.
    m_module->Stop();
    ASSERT_TRUE(m_replies->WaitFor(++replies)) << answer;
    m_module = nullptr;
  }
}

// An answer whose CSeq is not plain digits of a CSeq we could send names no
// request: it answers nothing, and the request waits for its own answer. A
// status that is not three digits gives the bare RTSP answer base.
TEST_F(RtspModule, MalformedCSeqAnswersNothingAndAMalformedStatusIsAClearError) {
  ScriptedServer server;
  Make(0, static_cast<uint32_t>(server.Port()));
  orb::DRef<QOVRAMessage> play = Request(Qovra::kRtspPlay);
  Post(play);
  ASSERT_TRUE(server.Accept());
  ASSERT_EQ(ScriptedServer::CSeqOf(server.ReadRequest()), "101");
  // Two of these would hit 101 if cut to 32 bits: 4294967397 is 2^32 + 101, and -4294967195 is 101
  // - 2^32. The others fail through a trailing letter, no digits, a sign or a blank between
  // digits.
  const char* const badCSeqs[] = {"101x", "", "+101", "4294967397", "-4294967195", "1 01"};
  for (const char* cseq : badCSeqs) {
    ASSERT_TRUE(server.Write(std::string("RTSP/1.0 200 OK\r\nCSeq: ") + cseq + "\r\n\r\n"));
  }
  ASSERT_TRUE(server.Write("RTSP/1.0 454 Session Not Found\r\nCSeq: 101\r\n\r\n"));
  // The first reply must be the 454 one. Had one of the malformed answers matched, the PLAY would
  // have come back with the result of a 200 instead.
  orb::DRef<QOVRAMessage> answered = m_replies->WaitFor(1);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered.Get(), play.Get());
  EXPECT_EQ(answered->GetBody()->m_result, 1003454);

  struct Status {
    const char* line;
    int32_t result;
  };
  // 2147483648 is one more than an int32_t holds and 99999999999 is beyond 32 bits altogether, so
  // neither may wrap into a plausible code. 1000 has one digit too many. 299 is an uncommon code,
  // but three digits starting with 2 count as success.
  const Status statuses[] = {
      {"RTSP/1.0 2147483648 Huge", 1003000},
      {"RTSP/1.0 99999999999 Huger", 1003000},
      {"RTSP/1.0 abc OK", 1003000},
      {"RTSP/1.0 1000 Four", 1003000},
      {"RTSP/1.0 299 Odd", 0},
  };
  // Starts at 1 because the 454 reply above is already in the queue.
  size_t replies = 1;
  for (const Status& status : statuses) {
    orb::DRef<QOVRAMessage> pause = Request(Qovra::kRtspPause);
    Post(pause);
    // Read back from the request, since the number grows with each round on the same module.
    const std::string cseq = ScriptedServer::CSeqOf(server.ReadRequest());
    ASSERT_TRUE(server.Write(std::string(status.line) + "\r\nCSeq: " + cseq + "\r\n\r\n"));
    orb::DRef<QOVRAMessage> reply = m_replies->WaitFor(++replies);
    ASSERT_TRUE(reply) << status.line;
    EXPECT_EQ(reply.Get(), pause.Get()) << status.line;
    EXPECT_EQ(reply->GetBody()->m_result, status.result) << status.line;
  }
}

TEST_F(RtspModule, UnreachableServerAndUnknownOperationAreAnsweredAtOnce) {
  const int closedPort = tp_test::FreePort("127.0.0.1", platform::kSocketStream);
  // Start succeeds although nothing listens on this port; the failure shows up as the reply to the
  // first request.
  Make(0, static_cast<uint32_t>(closedPort));
  Post(Request(Qovra::kRtspSetup));
  orb::DRef<QOVRAMessage> answer = m_replies->WaitFor(1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetBody()->m_result, Qovra::kReplyRtspUnreachable);

  ScriptedServer server;
  m_module->Stop();
  Make(0, static_cast<uint32_t>(server.Port()));
  // No operation has the number 9. A listening server is used here so that the error can come from
  // the operation and not from a failed connection.
  Post(Request(9));
  answer = m_replies->WaitFor(2);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetBody()->m_result, Qovra::kReplyRtspOpUnknown);
}

TEST_F(RtspModule, KeepAliveGoesOutFortySecondsAfterTheConnection) {
  ScriptedServer server;
  Make(0, static_cast<uint32_t>(server.Port()));
  Post(Request(Qovra::kRtspPause));
  ASSERT_TRUE(server.Accept());
  server.ReadRequest();
  m_clock.m_seconds += 39;
  // A request sent after the clock moved shows the module has run checks
  // at 39 s: only it arrives, no OPTIONS before it.
  Post(Request(Qovra::kRtspTeardown));
  EXPECT_EQ(server.ReadRequest().substr(0, 9), "TEARDOWN ");
  // Completes 40 s since the connection, when the keep-alive falls due.
  m_clock.m_seconds += 1;
  const std::string options = server.ReadRequest();
  // The keep-alive draws its CSeq from the same counter as requests: 101 for the PAUSE, 102 for
  // the TEARDOWN, 103 here. The counter is read after the request has arrived, so it already
  // includes it. Without a SETUP there is no Session line.
  EXPECT_EQ(options, "OPTIONS * RTSP/1.0\r\nContent-Length: 0\r\nCSeq: " + std::to_string(m_env->m_seq.load()) +
                         "\r\n\r\n");
}

// The SETUP answer's Session: its id alone is kept, whole up to 1024
// characters, and a longer one refuses the SETUP with its own code.
TEST_F(RtspModule, SetupSessionIdIsKeptWholeAloneOrRefusedWhenTooLong) {
  struct Case {
    std::string header;
    int32_t result;
    std::string id;
  };
  const std::string longest(1024, 'k');
  // The limit applies to the id and not to the header: 1024 characters pass even with
  // ";timeout=60" behind them, while 1025 are refused with or without it. Blanks around the id are
  // trimmed.
  const Case cases[] = {
      {"Session: 1234;timeout=60", 0, "1234"},
      {"Session:  abc ; timeout = 30 ", 0, "abc"},
      {"Session: " + std::string(64, 'a'), 0, std::string(64, 'a')},
      {"Session: " + longest + ";timeout=60", 0, longest},
      {"Session: " + longest + "x", Qovra::kReplyRtspSessionTooLong, ""},
      {"Session: " + longest + "x;timeout=60", Qovra::kReplyRtspSessionTooLong, ""},
      // Some servers leave the Session out: accepted, with no id.
      {"X-None: 1", 0, ""},
  };
  ScriptedServer server;
  Make(0, static_cast<uint32_t>(server.Port()));
  size_t replies = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.substr(0, 40));
    orb::DRef<QOVRAMessage> setup = Request(Qovra::kRtspSetup);
    Post(setup);
    // One connection serves the whole table, so it is accepted in the first round alone. This also
    // shows that a refused SETUP leaves the connection usable.
    if (replies == 0) {
      ASSERT_TRUE(server.Accept());
    }
    const std::string cseq = ScriptedServer::CSeqOf(server.ReadRequest());
    ASSERT_TRUE(server.Write("RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n" + c.header +
                             "\r\nTransport: RTP/AVP/UDP;server_port=9000-9001\r\n\r\n"));
    orb::DRef<QOVRAMessage> answer = m_replies->WaitFor(++replies);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetBody()->m_result, c.result);
    // A refused SETUP gives no id to play with, so such a case adds one reply to the count where
    // an accepted one adds two.
    if (c.result != 0) continue;
    EXPECT_EQ(std::string(answer->GetBodyAs<RtstMsg>()->m_session.c_str()), c.id);
    // The PLAY names the same id, whole and alone.
    orb::DRef<QOVRAMessage> play = Request(Qovra::kRtspPlay);
    play->GetBodyAs<RtstMsg>()->m_session = answer->GetBodyAs<RtstMsg>()->m_session;
    Post(play);
    const std::string request = server.ReadRequest();
    // With no id the Session line must be missing altogether, not sent empty.
    if (c.id.empty()) {
      EXPECT_EQ(request.find("Session:"), std::string::npos);
    } else {
      EXPECT_NE(request.find("\r\nSession: " + c.id + "\r\n"), std::string::npos) << request.substr(0, 200);
    }
    // Answering the PLAY and taking its reply keeps the count in step for the next SETUP.
    ASSERT_TRUE(server.Write("RTSP/1.0 200 OK\r\nCSeq: " + ScriptedServer::CSeqOf(request) + "\r\n\r\n"));
    ASSERT_TRUE(m_replies->WaitFor(++replies));
  }
}

// A stated timeout below 80 s brings the keep-alive to half of it, naming
// the session; a longer one leaves the 40 s.
TEST_F(RtspModule, KeepAliveFollowsAShortStatedTimeoutAndNamesTheSession) {
  struct Case {
    const char* session;
    // The interval is half the timeout in whole seconds: 20 gives 10 and 79 gives 39. A timeout of
    // 1 would halve to 0 and is held at 1. From 80 upward the usual 40 s stand.
    int64_t every;
  } cases[] = {{"77;timeout=20", 10}, {"78;timeout=79", 39}, {"79;timeout=80", 40}, {"80;timeout=1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    ScriptedServer server;
    Make(0, static_cast<uint32_t>(server.Port()));
    orb::DRef<QOVRAMessage> setup = Request(Qovra::kRtspSetup);
    Post(setup);
    ASSERT_TRUE(server.Accept());
    const std::string cseq = ScriptedServer::CSeqOf(server.ReadRequest());
    ASSERT_TRUE(server.Write("RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\nSession: " + c.session + "\r\n\r\n"));
    ASSERT_TRUE(m_replies->WaitFor(1));
    EXPECT_EQ(m_module->GetKeepAliveSeconds(), c.every);
    // The ids in the table are two digits long, so this cuts off the timeout part.
    const std::string id = std::string(c.session).substr(0, 2);
    // Stops one second short of the interval. For an interval of 1 this adds nothing, and the step
    // below alone makes the keep-alive due.
    m_clock.m_seconds += c.every - 1;
    // A request sent after the clock moved shows no keep-alive went out
    // before its time.
    Post(Request(Qovra::kRtspPause));
    EXPECT_EQ(server.ReadRequest().substr(0, 6), "PAUSE ");
    m_clock.m_seconds += 1;
    const std::string options = server.ReadRequest();
    EXPECT_EQ(options, "OPTIONS * RTSP/1.0\r\nContent-Length: 0\r\nCSeq: " + std::to_string(m_env->m_seq.load()) +
                           "\r\nSession: " + id + "\r\n\r\n");
    // Stopping answers the parked PAUSE into the old queue. The queue is then replaced, so that
    // WaitFor(1) in the next round means the SETUP of that round.
    m_module->Stop();
    m_module = nullptr;
    m_replies->Stop();
    m_replies = orb::DRef<RecordingQueue>(new RecordingQueue);
    ASSERT_EQ(m_replies->Start(), 0);
  }
}

TEST_F(RtspModule, InterleavedMediaFlowsOnlyWhileASessionIsBound) {
  ScriptedServer server;
  Make(2, static_cast<uint32_t>(server.Port()));
  RecordingMedia media;
  Qovra::CRTPCommUnit unit(3, &media);
  unit.CreateRtpSession(2);
  // A session created with 0 does not fit a module made for transport 2, and binding it is refused
  // with -1.
  Qovra::CRTPCommUnit udpUnit(4, &media);
  udpUnit.CreateRtpSession(0);
  EXPECT_EQ(m_module->BindRtpSession(&udpUnit), -1);
  ASSERT_EQ(m_module->BindRtpSession(&unit), 0);
  orb::DRef<QOVRAMessage> setup = Request(Qovra::kRtspSetup);
  Post(setup);
  ASSERT_TRUE(server.Accept());
  EXPECT_NE(server.ReadRequest().find("Transport: RTP/AVP/TCP; interleaved=0-1\r\n"), std::string::npos);
  // The length is given because the header contains zero bytes, at which a string built from the
  // literal alone would end.
  const std::string rtp = std::string("\x80\x21\x00\x01\x00\x00\x00\x01\x00\x00\x00\x09", 12);
  // The answer and the first media frame go out in one write, so the module has to find where the
  // text ends and the interleaved data begins.
  ASSERT_TRUE(server.Write("RTSP/1.0 200 OK\r\nCSeq: 101\r\nSession: 55\r\n\r\n" + rtsp_test::Frame(0, rtp + "media")));
  ASSERT_TRUE(m_replies->WaitFor(1));
  // Only the payload reaches the sink, without the frame prefix and RTP header. The step function
  // is empty because the module's own worker does the reading.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return media.Bytes() == "media"; }));
  const uint8_t talk[] = {'h', 'i'};
  // The cast holds because CreateRtpSession(2) above made the TCP kind of session.
  auto* session = static_cast<CRTPSessStdTcp*>(unit.GetRtpSession());
  ASSERT_EQ(session->SendRtp(talk, 2), 0);
  // 18 bytes are a 4-byte interleaved prefix, a 12-byte RTP header and the 2 bytes sent, so the
  // payload starts at 16.
  EXPECT_EQ(server.ReadBytes(18).substr(16), "hi");
  // Busy while the worker holds the module (its poll round); it frees it.
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return m_module->TryUnbindRtpSession() == 0; }));
  // Unbinding takes the sender away from the session, so it can no longer write to the connection.
  EXPECT_FALSE(session->HasSender());
  // Unbinding with nothing bound is allowed and also returns 0.
  EXPECT_EQ(m_module->UnbindRtpSession(), 0);
}

// The watch reports arrivals, not what waits unread: a backlog of more than
// one poll's share, piled up while no session was bound, is read whole and in
// order once one binds. (The socket buffers hold less than a share, so the
// server's later writes arrive while it is read: this does not tell whether
// a poll that used its share asks for the next check itself.)
TEST_F(RtspModule, InterleavedBacklogBeyondOnePollsShareArrivesWhole) {
  ScriptedServer server;
  Make(2, static_cast<uint32_t>(server.Port()));
  RecordingMedia media;
  Qovra::CRTPCommUnit unit(3, &media);
  unit.CreateRtpSession(2);
  ASSERT_EQ(m_module->BindRtpSession(&unit), 0);
  orb::DRef<QOVRAMessage> setup = Request(Qovra::kRtspSetup);
  Post(setup);
  ASSERT_TRUE(server.Accept());
  server.ReadRequest();
  ASSERT_TRUE(server.Write("RTSP/1.0 200 OK\r\nCSeq: 101\r\nSession: 55\r\n\r\n"));
  ASSERT_TRUE(m_replies->WaitFor(1));
  // Unbound, the connection is not read: the backlog piles up in it.
  EXPECT_EQ(m_module->UnbindRtpSession(), 0);
  constexpr int kFrames = 1000, kPayload = 5000;  // some 5 MB: beyond one share
  static_assert(static_cast<int64_t>(kFrames) * kPayload > TPTCPClient::kPollReadShare, "beyond one share");
  std::string backlog;
  for (int i = 0; i < kFrames; ++i) {
    std::string rtp("\x80\x21\x00\x00\x00\x00\x00\x01\x00\x00\x00\x09", 12);
    // The frame number goes in as the RTP sequence number, high byte first: frame 300 becomes 1
    // and 44.
    rtp[2] = static_cast<char>(i >> 8);
    rtp[3] = static_cast<char>(i & 0xff);
    // Each payload repeats one letter chosen by its frame number, so the order can be checked from
    // the bytes received: frame 97 is filled with "t", as 97 % 26 is 19.
    backlog += rtsp_test::Frame(0, rtp + std::string(kPayload, static_cast<char>('a' + i % 26)));
  }
  ASSERT_TRUE(server.WriteAll(backlog));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // lets it all cross to the client
  ASSERT_EQ(m_module->BindRtpSession(&unit), 0);
  const size_t want = static_cast<size_t>(kFrames) * kPayload;
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return media.Bytes().size() == want; }));
  // One copy serves the size check and the samples below, so both look at the same bytes.
  const std::string got = media.Bytes();
  ASSERT_EQ(got.size(), want);
  // Samples the first payload byte of each 97th frame. Neighbouring samples differ in letter, so
  // lost or reordered frames that shift the data show up here.
  for (int i = 0; i < kFrames; i += 97) EXPECT_EQ(got[static_cast<size_t>(i) * kPayload], 'a' + i % 26) << i;
  // The unit is a local and is destroyed before TearDown stops the module, so it must be unbound
  // by then.
  EXPECT_EQ(m_module->UnbindRtpSession(), 0);
}

TEST(RtspModuleRanking, CandidatesRankByAddressCloseness) {
  // Null timers and queues are enough because this module is never started; the CMS host is the
  // address the candidates are measured against.
  class Env : public Qovra::RtspClientEnv {
   public:
    int32_t NextRequestSeq() override { return 1; }
    orb::DTimerMgr* GetTimerMgr() override { return nullptr; }
    orb::DMessageQueue* GetTransitQueue() override { return nullptr; }
    orb::DMessageQueue* GetCallbackQueue() override { return nullptr; }
    const char* GetCmsHost() override { return "10.1.2.3"; }
  };
  orb::DRef<CRTSPClientCommMdl> module(
      new CRTSPClientCommMdl(nullptr, 1, 0, true, std::unique_ptr<Qovra::RtspClientEnv>(new Env)));
  module->InitServer("192.168.1.3", 554, "", 0, "10.1.9.9", 554, "10.1.2.4", 8554);
  EXPECT_EQ(module->GetRanking(0), 3);
  EXPECT_EQ(module->GetRanking(1), 2);
  EXPECT_EQ(module->GetRanking(2), 0);
  EXPECT_EQ(module->GetRanking(3), -1);
  // The first candidate's address is not passed, just its port. A difference in one port of
  // another candidate, 8555 for 8554, is enough to make it a different server.
  EXPECT_TRUE(module->IsSameServer(554, "", 0, "10.1.9.9", 554, "10.1.2.4", 8554));
  EXPECT_FALSE(module->IsSameServer(554, "", 0, "10.1.9.9", 554, "10.1.2.4", 8555));
}

}  // namespace
