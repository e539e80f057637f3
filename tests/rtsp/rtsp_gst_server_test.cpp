// The RTSP client module and the RTP stack against a real RTSP server:
// GStreamer's, through its Python bindings, started and stopped here on a
// loopback port, serving a live MPEG-TS stream. The client sets up over UDP
// and over TCP interleaved, plays, and the concatenated payloads must be an
// MPEG-TS stream that ffprobe accepts.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/d_timer_mgr.h"
#include "core/internal_msgs.h"
#include "core/qovra_message.h"
#include "modules/media/rtsp_client_comm_mdl.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_server_base.h"
#include "rtp/rtp_session.h"
#include "rtsp/rtsp_test_recorders.h"
#include "tpsocket/tp_test_util.h"

// POSIX leaves this declaration to the program; it is passed on so that a child inherits the
// test's environment.
extern char** environ;

namespace {

using Qovra::CRTSPClientCommMdl;
using Qovra::QOVRAMessage;
using Qovra::RtstMsg;
using rtsp_test::RecordingMedia;
using rtsp_test::RecordingQueue;

constexpr size_t kTsPacket = 188;
// 200 packets of 188 bytes, 37600 bytes in all.
constexpr size_t kWantedBytes = 200 * kTsPacket;

// A child process of the test: its stdout on a pipe; killed and reaped at
// scope end.
class Child {
 public:
  // If the pipe or the spawn fails, m_pid stays or becomes -1 and Started() returns false, so
  // callers check that before using the child.
  Child(const char* path, std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe, and the read end is closed in the
    // child because only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    args.insert(args.begin(), path);
    // argv holds pointers into the strings of args, so they are taken after the insert, which may
    // move the strings, and args must stay unchanged until the spawn returns.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, path, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its write end; while it held one, read would never report end of stream
    // after the child exits.
    close(fds[1]);
    m_out = fds[0];
  }
  ~Child() {
    // The check matters because kill with pid -1 would signal every process the test may signal.
    // The waitpid after it reaps the child so that no zombie remains.
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  // Reads stdout until text appears or the stream ends (bounded by 60 s: the
  // server starts slowly on a busy machine).
  bool WaitForOutput(const std::string& text, std::string* all = nullptr) {
    std::string got;
    // 600 rounds of at most 100 ms each. A round ends early when output arrives, so a child that
    // writes many small pieces uses them up sooner.
    for (int i = 0; i < 600; ++i) {
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[512];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        // The search covers all text so far, so "rea" in one read and "dy" in the next still match
        // "ready".
        if (got.find(text) != std::string::npos) break;
      }
    }
    if (all != nullptr) *all = got;
    return got.find(text) != std::string::npos;
  }
  // Waits for the exit; the exit status, or -1.
  int Wait() {
    int status = 0;
    if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -1;
    // The child is reaped, so its pid may be reused; clearing it keeps the destructor from
    // signalling another process.
    m_pid = -1;
    // A child ended by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
};

class Env : public Qovra::RtspClientEnv {
 public:
  explicit Env(orb::DTimerMgr* timers) : m_timers(timers) {}
  // Incremented before it is returned, so the first number is 1; the atomic keeps numbers distinct
  // if several threads ask.
  int32_t NextRequestSeq() override { return ++m_seq; }
  orb::DTimerMgr* GetTimerMgr() override { return m_timers; }
  orb::DMessageQueue* GetTransitQueue() override { return nullptr; }
  orb::DMessageQueue* GetCallbackQueue() override { return nullptr; }
  const char* GetCmsHost() override { return ""; }

 private:
  orb::DTimerMgr* m_timers;
  std::atomic<int32_t> m_seq{0};
};

// The server_port pair of a SETUP answer's Transport.
bool ServerPorts(const std::string& transport, int* rtp, int* rtcp) {
  const size_t at = transport.find("server_port=");
  // Both numbers must be read: "server_port=5000-5001" gives 5000 and 5001, while a single port
  // converts only one value and returns false.
  return at != std::string::npos && std::sscanf(transport.c_str() + at, "server_port=%d-%d", rtp, rtcp) == 2;
}

// Gives each test its own server process, a client module and a queue that collects the module's
// answers. A test makes the module itself, because the transport differs, then issues operations
// one at a time through Ask.
class GstRtspServer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_port = tp_test::FreePort("127.0.0.1", platform::kSocketStream);
    std::vector<std::string> args{QOVRA_GST_SERVER_SCRIPT, std::to_string(m_port), kMount};
    // The timeout is an optional last argument of the script, left out when the server should use
    // its own.
    if (SessionTimeout() > 0) args.push_back(std::to_string(SessionTimeout()));
    m_server.reset(new Child(QOVRA_TEST_PYTHON, args));
    ASSERT_TRUE(m_server->Started());
    std::string out;
    // Waiting for "ready" keeps a test from connecting before the server has reported itself up;
    // on failure the collected output is shown.
    ASSERT_TRUE(m_server->WaitForOutput("ready", &out)) << out;
    ASSERT_EQ(m_replies->Start(), 0);
  }
  // The session timeout the server states and enforces; 0 for its own.
  virtual int SessionTimeout() const { return 0; }
  // The module stops first, while its answer queue and the server still exist. Googletest calls
  // this even after a fatal failure in SetUp, so m_module may be null.
  void TearDown() override {
    if (m_module) m_module->Stop();
    m_module = nullptr;
    m_replies->Stop();
    m_server.reset();
  }
  // The tests pass 0 for UDP and 2 for interleaved TCP. Only the first server address is filled
  // in.
  void MakeModule(int32_t transport) {
    m_module = orb::DRef<CRTSPClientCommMdl>(new CRTSPClientCommMdl(
        nullptr, 1, transport, true, std::unique_ptr<Qovra::RtspClientEnv>(new Env(&m_timers))));
    m_module->InitServer("127.0.0.1", static_cast<uint32_t>(m_port), nullptr, 0, nullptr, 0, nullptr, 0);
    ASSERT_EQ(m_module->Start(), 0);
  }
  // An interleaved module with unit's RTP session bound to it.
  void MakeInterleaved(Qovra::CRTPCommUnit* unit) {
    MakeModule(2);
    unit->CreateRtpSession(2);
    ASSERT_EQ(m_module->BindRtpSession(unit), 0);
  }
  // Sends one operation and waits for its answer.
  orb::DRef<QOVRAMessage> Ask(int32_t operation, const std::string& session, int32_t localPort) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(5102);
    RtstMsg* body = msg->GetBodyAs<RtstMsg>();
    body->m_operation = operation;
    // The URL goes without the token, which travels in its own field, although the server's mount
    // path contains "?token=5".
    body->m_url = ("rtsp://127.0.0.1:" + std::to_string(m_port) + "/live/ch1").c_str();
    body->m_token = 5;
    body->m_session = session.c_str();
    body->m_localRtpPort = localPort;
    EXPECT_EQ(QOVRAMessage::Post(msg.Get(), m_module.Get(), m_replies.Get(), true), 0);
    // Waits by running count: the first Ask waits for answer 1, the second for answer 2. Every
    // operation therefore has to go through here, one after another, or the count no longer
    // matches.
    return m_replies->WaitFor(++m_answers);
  }
  // The payloads form whole MPEG-TS packets and ffprobe reads them as a
  // stream with an MP3 audio track.
  void ExpectValidTs(const std::string& bytes) {
    ASSERT_GE(bytes.size(), kWantedBytes);
    // A trailing part of a packet is dropped: 37700 bytes leave a remainder of 100, so 37600 are
    // checked and written.
    const size_t whole = bytes.size() - bytes.size() % kTsPacket;
    // Every MPEG-TS packet starts with the sync byte 0x47, so one lost or extra payload byte shows
    // up at the next packet boundary.
    for (size_t i = 0; i < whole; i += kTsPacket) ASSERT_EQ(bytes[i], 0x47) << "sync lost at " << i;
    const std::string path = ::testing::TempDir() + "qovra_rtsp_" + std::to_string(m_port) + ".ts";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffprobe opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(whole));
    Child probe(QOVRA_TEST_FFPROBE,
                {"-v", "error", "-f", "mpegts", "-show_entries", "stream=codec_name", "-of", "csv=p=0", path});
    ASSERT_TRUE(probe.Started());
    std::string out;
    probe.WaitForOutput("mp3", &out);
    EXPECT_NE(out.find("mp3"), std::string::npos) << out;
    // The wait above may stop as soon as "mp3" is seen, so the exit is awaited separately. It also
    // shows that ffprobe ended without an error.
    EXPECT_EQ(probe.Wait(), 0);
    std::remove(path.c_str());
  }

  static constexpr const char* kMount = "/live/ch1?token=5";
  int m_port = 0;
  std::unique_ptr<Child> m_server;
  // Declared before m_module and so destroyed after it; the module's Env keeps a plain pointer to
  // these timers.
  orb::DTimerMgr m_timers;
  orb::DRef<RecordingQueue> m_replies{new RecordingQueue};
  orb::DRef<CRTSPClientCommMdl> m_module;
  size_t m_answers = 0;
};

TEST_F(GstRtspServer, UdpSessionReceivesAStreamFfprobeAccepts) {
  MakeModule(0);
  RecordingMedia media;
  Qovra::CRTPCommUnit unit(1, &media);
  unit.CreateRtpSession(0);
  int localPort = -1;
  // An allocated port may already be in use, so up to 50 are tried. Listening comes before SETUP
  // because the request has to name the port that was really opened.
  for (int attempt = 0; attempt < 50 && localPort < 0; ++attempt) {
    const int port = static_cast<int>(RtpLocalPortAlloc());
    if (unit.GetRtpSession()->Listen("127.0.0.1", port) >= 0) localPort = port;
  }
  ASSERT_GT(localPort, 0);
  orb::DRef<QOVRAMessage> setup = Ask(Qovra::kRtspSetup, "", localPort);
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup->GetBody()->m_result, 0);
  const std::string session = setup->GetBodyAs<RtstMsg>()->m_session.c_str();
  const std::string transport = setup->GetBodyAs<RtstMsg>()->m_transport.c_str();
  EXPECT_FALSE(session.empty());
  int serverRtp = 0;
  int serverRtcp = 0;
  ASSERT_TRUE(ServerPorts(transport, &serverRtp, &serverRtcp)) << transport;
  // The server's ports are known only from the SETUP answer, so receiving is started here, and the
  // thread is running before PLAY lets the stream begin.
  ASSERT_GE(unit.StartRecv("127.0.0.1", serverRtp, serverRtcp), 0);
  CRTPServerBase receiver(nullptr, false);
  Qovra::CRTPThread thread(&receiver);
  const int slot = receiver.AddSession(unit.GetRtpSession());
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(thread.Start());

  orb::DRef<QOVRAMessage> play = Ask(Qovra::kRtspPlay, session, 0);
  ASSERT_TRUE(play);
  ASSERT_EQ(play->GetBody()->m_result, 0);
  // The step to drive is empty because the receiver thread does the work; the test only watches
  // the byte count.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return media.Bytes().size() >= kWantedBytes; }, 30));
  orb::DRef<QOVRAMessage> teardown = Ask(Qovra::kRtspTeardown, session, 0);
  ASSERT_TRUE(teardown);
  EXPECT_EQ(teardown->GetBody()->m_result, 0);
  // The thread stops before its session is removed, so it is not serving the slot at that moment,
  // and the recorded bytes no longer grow when they are checked.
  thread.Stop();
  receiver.RemoveSession(slot);
  ExpectValidTs(media.Bytes());
}

TEST_F(GstRtspServer, InterleavedSessionReceivesAStreamFfprobeAccepts) {
  RecordingMedia media;
  Qovra::CRTPCommUnit unit(1, &media);
  MakeInterleaved(&unit);
  // The local port is 0 because the media comes back over the RTSP connection, which also makes a
  // separate receiver thread unnecessary.
  orb::DRef<QOVRAMessage> setup = Ask(Qovra::kRtspSetup, "", 0);
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup->GetBody()->m_result, 0);
  EXPECT_NE(std::string(setup->GetBodyAs<RtstMsg>()->m_transport.c_str()).find("interleaved=0-1"),
            std::string::npos);
  const std::string session = setup->GetBodyAs<RtstMsg>()->m_session.c_str();
  orb::DRef<QOVRAMessage> play = Ask(Qovra::kRtspPlay, session, 0);
  ASSERT_TRUE(play);
  ASSERT_EQ(play->GetBody()->m_result, 0);
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return media.Bytes().size() >= kWantedBytes; }, 30));
  orb::DRef<QOVRAMessage> pause = Ask(Qovra::kRtspPause, session, 0);
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->GetBody()->m_result, 0);
  // The unit is local to the test while the module lives until TearDown, so the session is unbound
  // before the unit is destroyed.
  m_module->UnbindRtpSession();
  ExpectValidTs(media.Bytes());
}

// A real server's Session header with a short stated timeout: the id goes
// back alone (the server finds its session by it) and the keep-alive comes
// at half the timeout.
class GstRtspServerShortTimeout : public GstRtspServer {
 protected:
  // SetUp reads this through the virtual call and passes 4 to the server script.
  int SessionTimeout() const override { return kTimeout; }
  static constexpr int kTimeout = 4;
};

TEST_F(GstRtspServerShortTimeout, InterleavedSessionNamesTheIdAloneAndKeepsAliveAtHalfTheTimeout) {
  RecordingMedia media;
  Qovra::CRTPCommUnit unit(1, &media);
  MakeInterleaved(&unit);
  // Before any SETUP answer the module uses its default interval; the server's stated timeout
  // replaces it below.
  EXPECT_EQ(m_module->GetKeepAliveSeconds(), CRTSPClientCommMdl::kKeepAliveSeconds);
  orb::DRef<QOVRAMessage> setup = Ask(Qovra::kRtspSetup, "", 0);
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup->GetBody()->m_result, 0);
  const std::string session = setup->GetBodyAs<RtstMsg>()->m_session.c_str();
  EXPECT_FALSE(session.empty());
  // The Session header may carry parameters after a semicolon, as in "id;timeout=4"; only the part
  // before it may be handed back.
  EXPECT_EQ(session.find(';'), std::string::npos) << session;
  // A stated timeout of 4 gives an interval of 2.
  EXPECT_EQ(m_module->GetKeepAliveSeconds(), kTimeout / 2);
  orb::DRef<QOVRAMessage> play = Ask(Qovra::kRtspPlay, session, 0);
  ASSERT_TRUE(play);
  ASSERT_EQ(play->GetBody()->m_result, 0);
  // One arrival is enough here, since this test is about the session and not the stream's content.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return !media.Bytes().empty(); }, 30));
  orb::DRef<QOVRAMessage> teardown = Ask(Qovra::kRtspTeardown, session, 0);
  ASSERT_TRUE(teardown);
  EXPECT_EQ(teardown->GetBody()->m_result, 0);
  m_module->UnbindRtpSession();
}

}  // namespace
