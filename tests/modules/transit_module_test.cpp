/*
 * Exercises a TransitModule from both sides: the test posts host requests and reads the answers,
 * while a scripted or simulated RTSP server on the loopback takes the module's connections. Most
 * tests first set m_cms->m_url, because it decides which server the next open reaches, then answer
 * SETUP and PLAY in that order and collect the host's answer under the id the request returned,
 * which also names the session afterwards. Later steps push media, pause, lose or stop the stream.
 * Counts of sessions, RTSP modules and receive slots show whether anything stayed behind. Effects
 * the module finishes on its own threads are polled for, not read at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/d_field_text.h"
#include "modules/transit_test_env.h"
#include "rtp/rtp_server_base.h"
#include "rtsp/rtsp_test_server.h"
#include "simplatform/sim_media_server.h"
#include "support/wait.h"

namespace {

using Qovra::QOVRAMessage;
using Qovra::TransitModule;
using qovra_test::RecordingQueue;
using rtsp_test::ScriptedServer;
using transit_test::FakeCms;
using transit_test::HostMedia;
using transit_test::OnMedia;

// Builds a 12-byte RTP header in front of the payload: version 2, payload type 33, marker clear,
// then the sequence number with its high byte first. A seq of 258 becomes the bytes 1 and 2.
// Timestamp and source id are the same in every packet, so only the sequence number and payload
// tell two packets apart.
std::string Rtp(uint16_t seq, const std::string& payload) {
  std::string h = std::string("\x80\x21", 2);
  h += static_cast<char>(seq >> 8);
  h += static_cast<char>(seq & 0xff);
  // The explicit length is needed because the literal starts with a zero byte: built from the bare
  // pointer, the string would be empty and the header four bytes long.
  h += std::string("\x00\x00\x10\x00\x00\x00\x00\x09", 8);
  return h + payload;
}

// The index is part of the text, so a comparison with Payload(i) shows loss, duplication and wrong
// order alike.
std::string Payload(int i) { return "ts-payload-" + std::to_string(i); }

// The number after key= in an RTSP request.
int NumberAfter(const std::string& text, const std::string& key) {
  // Takes the first place the key occurs, and the key has to include its equals sign. atoi stops
  // at the first non-digit, so "client_port=6000-6001" gives 6000. A missing key gives -1, which
  // the callers' checks for a port above 0 turn into a failure.
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

// Adds the RTSP conversations the tests share to the transit fixture: pointing the management
// server at a media source, answering SETUP and PLAY, and checking pause and resume. The helpers
// that return a value use EXPECT, since a gtest ASSERT needs a void function; after a failure they
// run on and still return.
class TransitRoad : public transit_test::TransitFixture {
 protected:
  // The base teardown has to come first: it stops the module, and that is what ends the
  // connections of streams a test left open. Waiting for zero connections before it would time
  // out.
  void TearDown() override {
    TransitFixture::TearDown();
    // Tests that stay with scripted servers have no simulated server to check or stop.
    if (!m_mediaStarted) return;
    // Every connection the roads made to it went with their sessions.
    EXPECT_TRUE(m_media.WaitFor([&] { return m_media.OpenConnections() == 0; }, 10000));
    m_media.Stop();
  }
  // The management server's next URLs name the simulated media server.
  void UseMediaServer(const std::string& path) {
    // The server starts on first use and is kept for the rest of the test; later calls change only
    // the path. One test opens a playback and then a talk on it this way.
    if (!m_mediaStarted) {
      // A failed start leaves this helper only, not the test, and m_mediaStarted stays false, so
      // TearDown does not wait on a server that is not running.
      ASSERT_EQ(m_media.Start(), 0);
      m_mediaStarted = true;
    }
    m_cms->m_url = m_media.Url(path);
  }
  // Acts on opens made after it. A test with several scripted servers calls it before each open,
  // once the previous open has reached its own server.
  void UseServer(const ScriptedServer& server) {
    m_cms->m_url = "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/live/ch1";
  }
  // Echoes the request's CSeq, by which RTSP pairs a reply with its request. The extra text must
  // be whole header lines, each with its own line end, because the last line end here closes the
  // header block: "Session: 9\r\n" becomes a reply with that header and then the blank line.
  std::string Reply(const std::string& request, const std::string& extra) {
    return "RTSP/1.0 200 OK\r\nCSeq: " + ScriptedServer::CSeqOf(request) + "\r\n" + extra + "\r\n";
  }
  // SETUP and PLAY of an interleaved stream, answered; the PLAY's text.
  std::string SetupAndPlay(ScriptedServer& server, int32_t cmd, int32_t id) {
    // The request that makes the module connect must have been posted before this call, with
    // UseServer naming this server; otherwise Accept has nothing to take.
    EXPECT_TRUE(server.Accept());
    const std::string setup = server.ReadRequest();
    EXPECT_NE(setup.find("Transport: RTP/AVP/TCP; interleaved=0-1\r\n"), std::string::npos) << setup;
    // The same session number is looked for in later PAUSE and PLAY requests by
    // PauseAndResumeOnTheWire, so the two must change together.
    EXPECT_TRUE(server.Write(Reply(setup, "Session: 4711\r\n")));
    const std::string play = server.ReadRequest();
    EXPECT_EQ(play.substr(0, 4), "PLAY");
    EXPECT_TRUE(server.Write(Reply(play, "")));
    // The host's answer is collected last, because the open is complete only after the server has
    // accepted PLAY. On return the stream is playing.
    EXPECT_EQ(Answer(cmd, id), 0);
    return play;
  }
  // Opens a live stream over the RTSP connection itself and plays the server's part up to the
  // host's answer. It calls UseServer on its own, so the management server goes on naming this
  // server afterwards. The returned id serves for the answer here and for Close later. Unlike
  // SetupAndPlay it also checks the SETUP's request line and that PLAY carries the session number.
  int32_t PlayInterleaved(ScriptedServer& server, HostMedia* host) {
    UseServer(server);
    const int32_t id = Open(1, host);
    EXPECT_TRUE(server.Accept());
    const std::string setup = server.ReadRequest();
    // The token is not part of the URL that UseServer set; the check shows it was appended on the
    // way to the wire.
    EXPECT_EQ(setup.substr(0, setup.find("\r\n")), "SETUP rtsp://127.0.0.1:" + std::to_string(server.Port()) +
                                                       "/live/ch1?token=5 RTSP/1.0");
    EXPECT_NE(setup.find("Transport: RTP/AVP/TCP; interleaved=0-1\r\n"), std::string::npos) << setup;
    EXPECT_TRUE(server.Write(Reply(setup, "Session: 4711\r\n")));
    const std::string play = server.ReadRequest();
    EXPECT_EQ(play.substr(0, 4), "PLAY");
    EXPECT_NE(play.find("Session: 4711\r\n"), std::string::npos);
    EXPECT_TRUE(server.Write(Reply(play, "")));
    EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
    return id;
  }

  // Pauses session id, then resumes it; each is answered 0 and its PAUSE,
  // then PLAY, of the stream's RTSP session reaches the server.
  template <class Pause, class Resume>
  void PauseAndResumeOnTheWire(ScriptedServer& server, int32_t pauseCmd, int32_t resumeCmd,
                               int32_t id) {
    // The requests are stored as callables, so each is posted only when its turn comes. Plain
    // values in the table would post the resume before the pause had been checked. The lambdas
    // refer to the parameters, which outlive the table.
    const struct {
      const char* method;
      std::function<int32_t()> send;
      int32_t cmd;
    } steps[] = {
        {"PAUSE ", [&] { return Send<Pause>(pauseCmd, [&](Pause& b) { b.m_sessionId = id; }); },
         pauseCmd},
        {"PLAY ", [&] { return Send<Resume>(resumeCmd, [&](Resume& b) { b.m_sessionId = id; }); },
         resumeCmd},
    };
    for (const auto& step : steps) {
      // The host's answer is awaited while the server has not yet read the request, let alone
      // replied. The module therefore has to answer without waiting for the server; one that
      // waited would fail here.
      EXPECT_EQ(Answer(step.cmd, step.send()), 0) << step.method;
      const std::string req = server.ReadRequest();
      EXPECT_EQ(req.substr(0, std::strlen(step.method)), step.method) << req;
      EXPECT_NE(req.find("Session: 4711\r\n"), std::string::npos) << req;
      // Replying finishes this exchange before the next step puts its own request on the same
      // connection.
      ASSERT_TRUE(server.Write(Reply(req, "")));
    }
  }

  simplatform::SimMediaServer m_media;
  // Set by the first UseMediaServer that succeeds and read by TearDown.
  bool m_mediaStarted = false;
  // Hosts of streams a test leaves to TearDown: their data may come until
  // the module stops.
  HostMedia m_openHosts[2];
};

TEST_F(TransitRoad, InterleavedLiveDeliversThePayloadsInOrderAndCloseTearsItAllDown) {
  ScriptedServer server;
  HostMedia host;
  const int32_t id = PlayInterleaved(server, &host);
  EXPECT_EQ(m_transit->GetSessionCount(1), 1u);
  std::string frames;
  // All twenty frames go out in one write, so the module has to cut the byte stream back into
  // frames by their length fields; the write boundaries give it no help.
  for (int i = 0; i < 20; ++i) frames += rtsp_test::Frame(0, Rtp(static_cast<uint16_t>(i), Payload(i)));
  ASSERT_TRUE(server.Write(frames));
  // All 20 must come out with nothing held back, unlike the UDP road below, where the reorder list
  // keeps the latest 200.
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return host.Count() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(host.payloads[static_cast<size_t>(i)], Payload(i));
  auto first = m_world.callback->WaitFor(Qovra::kCmdVideoReceiveFirstData, Qovra::kMsgKindNotify);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetBodyAs<Qovra::VideoReceiveFirstDataMsg>()->m_sessionId, id);
  EXPECT_EQ(Close(id), 0);
  // Both counts are read without a wait: once the close is answered, the session and its RTSP
  // module must already be gone. The stop to the management server travels separately and is
  // polled for.
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_EQ(m_transit->GetRtspModuleCount(), 0u);
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_cms->m_lastStopSession.load() == 77; }));
  EXPECT_EQ(Close(id), 0) << "a close of an unknown stream is answered 0";
}

TEST_F(TransitRoad, UdpLiveListensOnAnEvenPortReordersAndDeliversInOrder) {
  ScriptedServer server;
  UseServer(server);
  // The sending socket is bound before the open, to a port the system picks, because the SETUP
  // reply has to name that port.
  tp_test::RawSocket media(platform::kFamilyInet, platform::kSocketDatagram);
  ASSERT_EQ(platform::SocketBind(media.get(), tp_test::Numeric("127.0.0.1", 0)), 0);
  const int serverPort = tp_test::SocketLocalPort(media.get());
  HostMedia host;
  const int32_t id = Open(0, &host);
  ASSERT_TRUE(server.Accept());
  const std::string setup = server.ReadRequest();
  const int clientPort = NumberAfter(setup, "client_port=");
  ASSERT_GT(clientPort, 0) << setup;
  // By RTP custom the media takes an even port and its control channel the odd one above it.
  EXPECT_EQ(clientPort % 2, 0);
  ASSERT_TRUE(server.Write(Reply(setup, "Session: 9\r\nTransport: RTP/AVP;unicast;server_port=" +
                                            std::to_string(serverPort) + "-" + std::to_string(serverPort + 1) +
                                            "\r\n")));
  const std::string play = server.ReadRequest();
  ASSERT_TRUE(server.Write(Reply(play, "")));
  ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
  // A UDP stream takes one receive slot; the end of the test waits for it to be given back.
  EXPECT_EQ(m_transit->GetServerSessionCount(0), 1);
  // The reorder list holds 200: the 30 beyond it come out, in order, even
  // when two arrive swapped.
  const platform::SocketAddress to = tp_test::Numeric("127.0.0.1", clientPort);
  auto session = m_transit->GetRealSession(id);
  ASSERT_TRUE(session);
  // What arrived: held in the reorder list or handed to the host. The sends
  // wait for it every few datagrams, so that a slow receiver never lets the
  // socket's buffer drop one.
  auto arrived = [&] {
    // The queue is changed by the receiving side while the test counts, so it is read under the
    // session's lock.
    orb::DScopedLock lock(session->m_lock);
    return session->GetQueuedCount() + host.Count();
  };
  for (int i = 0; i < 230; ++i) {
    // Swaps one pair: round 5 sends packet 6 with sequence number 106, and round 6 sends packet 5
    // with 105. Delivery still has to show 5 before 6.
    const int n = i == 5 ? 6 : i == 6 ? 5 : i;
    const std::string d = Rtp(static_cast<uint16_t>(100 + n), Payload(n));
    platform::SocketSendTo(media.get(), d.data(), static_cast<int32_t>(d.size()), to);
    // Waits after every 25th datagram: at i = 24 for 25 arrivals, and last at i = 224 for 225. The
    // five sent after that are covered by the wait for 30 deliveries, since 230 sent less 200 held
    // is 30.
    if (i % 25 == 24) {
      ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return arrived() == static_cast<size_t>(i + 1); }));
    }
  }
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return host.Count() >= 30; }));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(host.payloads[static_cast<size_t>(i)], Payload(i));
  // Drops the test's own reference before the close, so that it does not keep the session alive
  // while the module removes it.
  session = nullptr;
  EXPECT_EQ(Close(id), 0);
  // A removal that met a receive round in progress finishes on a retry.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetServerSessionCount(0) == 0; }));
}

TEST_F(TransitRoad, ServerDroppingTheConnectionClosesTheSessionAndTellsTheHost) {
  ScriptedServer server;
  HostMedia host;
  const int32_t id = PlayInterleaved(server, &host);
  // The connection just goes, with no RTSP exchange before it, so the module has to learn of the
  // loss from the socket.
  server.Close();
  auto lost = m_world.callback->WaitFor(Qovra::kCmdVideoRtspDisconnect, Qovra::kMsgKindNotify);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>()->m_sessionId, id);
  EXPECT_EQ(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>()->m_mediaType, 1);
  // Read without a wait: the session has to leave the map before the host is told, so that a host
  // reacting to the notice does not find it there.
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  // The module goes once its worker left the poll that saw the loss.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetRtspModuleCount() == 0; }));
}

TEST_F(TransitRoad, HostCallbackThatClosesItsOwnStreamDoesNotDeadlock) {
  ScriptedServer server;
  HostMedia host;
  // Starts at -1 so that a 0 can only come from the close being answered. A deadlock would leave
  // it at -1 and let the wait below run out.
  std::atomic<int32_t> closed{-1};
  CloseOnFirstPayload(&host, &closed);
  PlayInterleaved(server, &host);
  // Both frames arrive in one write, so the second may already be in the module's hands when the
  // callback closes the stream on the first. The count of 1 at the end shows it is dropped, not
  // delivered to a host that has closed.
  ASSERT_TRUE(server.Write(rtsp_test::Frame(0, Rtp(1, Payload(1))) + rtsp_test::Frame(0, Rtp(2, Payload(2)))));
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return closed.load() == 0; }));
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetRtspModuleCount() == 0; }));
  EXPECT_EQ(host.Count(), 1u);
}

// Lets an open fail at one stage after another: the channel check, the management server's
// refusal, a malformed URL and an incomplete SETUP reply. Each cause is reset before the next, so
// every answer belongs to one stage. The first two codes, 11 and 1000404, must reach the host
// unchanged.
TEST_F(TransitRoad, FailuresAnswerTheOpenAndLeaveNothingBehind) {
  HostMedia host;
  m_check = 11;
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(0, &host)), 11);
  m_check = 0;
  m_cms->m_result = 1000404;
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(0, &host)), 1000404);
  m_cms->m_result = 0;
  // The two slashes after the scheme are missing, so the URL is refused with 12 and no server is
  // needed for this case.
  m_cms->m_url = "rtsp:127.0.0.1:554/x";
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(0, &host)), 12);
  ScriptedServer server;
  UseServer(server);
  const int32_t id = Open(0, &host);
  ASSERT_TRUE(server.Accept());
  const std::string setup = server.ReadRequest();
  // A UDP SETUP reply without server_port does not say where the media comes from, and the open
  // ends with 15. By now the module has a connection and a receive port, so this case also tests
  // that both are released.
  ASSERT_TRUE(server.Write(Reply(setup, "Session: 9\r\nTransport: RTP/AVP;unicast\r\n")));
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, id), 15);
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_EQ(m_transit->GetRtspModuleCount(), 0u);
  EXPECT_EQ(m_transit->GetServerSessionCount(0), 0);
  // No session survived the failures above, so id 1 names nothing and the pause is answered 17.
  const int32_t pause = Send<Qovra::PauseVideoMsg>(Qovra::kCmdPauseVideo, [](Qovra::PauseVideoMsg& b) { b.m_sessionId = 1; });
  EXPECT_EQ(Answer(Qovra::kCmdPauseVideo, pause), 17);
  // Data-over is a notice the module sends to the host; posted to it as a request, it is answered
  // 50 and not left without an answer.
  const int32_t unknown = Send<Qovra::DataOverMsg>(Qovra::kCmdDataOver, [](Qovra::DataOverMsg&) {});
  EXPECT_EQ(Answer(Qovra::kCmdDataOver, unknown), 50);
}

TEST_F(TransitRoad, ServerStatusAsksThePictureServerOnlyAfterTheManagementServerSaidYes) {
  m_cms->m_result = 1000404;
  const int32_t refused = Send<Qovra::QueryServerListMsg>(Qovra::kCmdQueryServerList, [](Qovra::QueryServerListMsg&) {});
  EXPECT_EQ(Answer(Qovra::kCmdQueryServerList, refused), 1000404);
  // Zero can be trusted at once: the host has its final answer, and the picture server would have
  // had to be asked before that.
  EXPECT_EQ(m_world.pcs->Count(Qovra::kCmdQueryServerList, Qovra::kMsgKindRequest), 0u);
  m_cms->m_result = 0;
  const int32_t asked = Send<Qovra::QueryServerListMsg>(Qovra::kCmdQueryServerList, [](Qovra::QueryServerListMsg&) {});
  auto atPcs = m_world.pcs->WaitFor(Qovra::kCmdQueryServerList, Qovra::kMsgKindRequest);
  ASSERT_TRUE(atPcs);
  EXPECT_EQ(atPcs->GetBodyAs<Qovra::QueryServerListMsg>()->m_step, 1);
  // The picture server fails with 1006500, yet the host is still answered 0. The management
  // server's result decides the answer; the picture server's does not replace it.
  QOVRAMessage::Response(atPcs.Get(), 1006500);
  EXPECT_EQ(Answer(Qovra::kCmdQueryServerList, asked), 0);
}

TEST_F(TransitRoad, PlaybackByFileSendsTheRecordRangeAndPauseResumeSpeedSeekReachTheWire) {
  ScriptedServer server;
  UseServer(server);
  HostMedia host;
  const int32_t id = StartPlayback<Qovra::StartPbByFileExMsg>(Qovra::kCmdStartPbByFile, 1, &host);
  // The PLAY text is kept because the record range and the starting speed appear only there.
  const std::string play = SetupAndPlay(server, Qovra::kCmdStartPbByFile, id);
  EXPECT_NE(play.find("Range: clock="), std::string::npos) << play;
  EXPECT_NE(play.find("Speed: 1.000\r\n"), std::string::npos) << play;
  // Posts any of the four playback controls and returns the host's answer. The body is made to fit
  // the command, and the cast yields null for a type that does not match, so only the fitting
  // branch fills it in. Posting under a fresh sequence number keeps the answer apart from earlier
  // ones of the same command.
  auto control = [&](int32_t cmd, float speed) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmd);
    msg->GetBody()->m_seq = ++m_seq;
    if (auto* b = msg->GetBodyAs<Qovra::PausePlaybackMsg>()) b->m_sessionId = id;
    // The comma keeps both assignments inside the if; a semicolon would end it after the first,
    // where b is no longer in scope.
    if (auto* b = msg->GetBodyAs<Qovra::ResumePlaybackMsg>()) b->m_sessionId = id, b->m_speed = speed;
    if (auto* b = msg->GetBodyAs<Qovra::SetSpeedPlaybackMsg>()) b->m_sessionId = id, b->m_speed = speed;
    if (auto* b = msg->GetBodyAs<Qovra::SeekPlaybackMsg>()) {
      b->m_sessionId = id;
      b->m_beginTime = 1700000100;
      b->m_endTime = 1700000200;
    }
    EXPECT_EQ(QOVRAMessage::Post(msg.Get(), m_transit.Get(), m_world.callback.Get(), true), 0);
    return Answer(cmd, m_seq);
  };
  // Held to read the state directly; it is let go before the stop, further down.
  auto session = m_transit->GetPbSession(id);
  ASSERT_TRUE(session);
  EXPECT_EQ(control(Qovra::kCmdPausePlayback, 0), 0);
  std::string req = server.ReadRequest();
  EXPECT_EQ(req.substr(0, 5), "PAUSE");
  ASSERT_TRUE(server.Write(Reply(req, "")));
  // Answered 0 like the first pause. That nothing was sent is proved by the next request the
  // server reads: it must be the resume's PLAY, not another PAUSE.
  EXPECT_EQ(control(Qovra::kCmdPausePlayback, 0), 0) << "a second pause sends nothing";
  EXPECT_EQ(control(Qovra::kCmdResumePlayback, 4.0f), 0);
  req = server.ReadRequest();
  EXPECT_EQ(req.substr(0, 4), "PLAY") << "the second pause put nothing on the wire";
  EXPECT_NE(req.find("Speed: 4.000\r\n"), std::string::npos) << req;
  // A resume carries no clock range, in contrast to the first PLAY and to the seek below, which
  // do.
  EXPECT_NE(req.find("Range: 0\r\n"), std::string::npos) << req;
  ASSERT_TRUE(server.Write(Reply(req, "")));
  EXPECT_EQ(session->GetState(), 0);
  // A speed change while playing: PAUSE first, PLAY on its answer, even a
  // refusing one.
  EXPECT_EQ(control(Qovra::kCmdSetSpeedPlayback, 2.0f), 0);
  req = server.ReadRequest();
  EXPECT_EQ(req.substr(0, 5), "PAUSE");
  ASSERT_TRUE(server.Write("RTSP/1.0 455 Method Not Valid\r\nCSeq: " + ScriptedServer::CSeqOf(req) + "\r\n\r\n"));
  // This PLAY arrives without another host request: the module sends it by itself once the PAUSE
  // is answered, here with a 455.
  req = server.ReadRequest();
  EXPECT_EQ(req.substr(0, 4), "PLAY");
  EXPECT_NE(req.find("Speed: 2.000\r\n"), std::string::npos) << req;
  ASSERT_TRUE(server.Write(Reply(req, "")));
  // Polled, because the state returns to 0 only as the module works through the replies on its own
  // thread.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return session->GetState() == 0; }));
  EXPECT_EQ(control(Qovra::kCmdSeekPlayback, 0), 0);
  req = server.ReadRequest();
  EXPECT_EQ(req.substr(0, 4), "PLAY");
  EXPECT_NE(req.find("Range: clock="), std::string::npos) << req;
  EXPECT_EQ(session->GetState(), 0) << "a seek leaves the state alone";
  // The reply to the seek goes first, then one normal packet, then one with an empty payload. The
  // empty packet marks the end of the recording and brings the data-over notice awaited next.
  ASSERT_TRUE(server.Write(Reply(req, "") + rtsp_test::Frame(0, Rtp(1, Payload(1))) + rtsp_test::Frame(0, Rtp(2, ""))));
  auto over = m_world.callback->WaitFor(Qovra::kCmdDataOver, Qovra::kMsgKindNotify);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->GetBodyAs<Qovra::DataOverMsg>()->m_sessionNumber, id);
  EXPECT_EQ(over->GetBodyAs<Qovra::DataOverMsg>()->m_transport, 1);
  session = nullptr;
  const int32_t stop = Send<Qovra::StopPlaybackExMsg>(Qovra::kCmdStopPlayback, [&](Qovra::StopPlaybackExMsg& b) { b.m_sessionId = id; });
  EXPECT_EQ(Answer(Qovra::kCmdStopPlayback, stop), 0);
  // A second stop of the same playback is answered 17. Live streams differ here: closing an
  // unknown one is answered 0.
  const int32_t again = Send<Qovra::StopPlaybackExMsg>(Qovra::kCmdStopPlayback, [&](Qovra::StopPlaybackExMsg& b) { b.m_sessionId = id; });
  EXPECT_EQ(Answer(Qovra::kCmdStopPlayback, again), 17);
  EXPECT_EQ(m_transit->GetSessionCount(2), 0u);
}

TEST_F(TransitRoad, PlaybackByTimeSendsNoRangeAndAPauseBeforePlayingIsRefused) {
  ScriptedServer server;
  UseServer(server);
  HostMedia host;
  const int32_t id = StartPlayback<Qovra::StartPbByTimeExMsg>(Qovra::kCmdStartPbByTime, 2, &host);
  ASSERT_TRUE(server.Accept());
  const std::string setup = server.ReadRequest();
  // Sent while the SETUP is still unanswered. The session exists but is not playing, and the pause
  // gets the same 17 as an unknown session. The start must not suffer from it, so the rest of the
  // exchange is then completed normally.
  const int32_t early = Send<Qovra::PausePlaybackMsg>(Qovra::kCmdPausePlayback, [&](Qovra::PausePlaybackMsg& b) { b.m_sessionId = id; });
  EXPECT_EQ(Answer(Qovra::kCmdPausePlayback, early), 17);
  ASSERT_TRUE(server.Write(Reply(setup, "Session: 1\r\n")));
  const std::string play = server.ReadRequest();
  EXPECT_EQ(play.find("Range:"), std::string::npos) << play;
  EXPECT_NE(play.find("Speed: full\r\n"), std::string::npos) << play;
  ASSERT_TRUE(server.Write(Reply(play, "")));
  EXPECT_EQ(Answer(Qovra::kCmdStartPbByTime, id), 0);
}

using TalkRoad = TransitRoad;

TEST_F(TalkRoad, UplinkFramesReachTheWireAndDownlinkAudioTheHostAfterPriming) {
  ScriptedServer server;
  UseServer(server);
  HostMedia host;
  const int32_t id = StartTalk(&host);
  SetupAndPlay(server, Qovra::kCmdStartTalk, id);
  // The bytes count up and repeat every 256. Since 1460 is no multiple of 256, the three frames
  // start with the bytes 0, 180 and 104, so frames swapped or cut in the wrong place would show in
  // the comparison.
  std::vector<uint8_t> audio(3000);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(m_transit->SendTalkData(reinterpret_cast<const char*>(audio.data()), 3000), 0);
  // Three frames of 1460, 1460 and 80 payload bytes, one timestamp,
  // consecutive sequence numbers, payload type 97.
  const std::string wire = server.ReadBytes(3 * (4 + 12) + 3000);
  size_t at = 0;
  std::string payload;
  std::vector<int> sizes;
  uint16_t lastSeq = 0;
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(wire[at], '$');
    EXPECT_EQ(wire[at + 1], 0);
    // Both bytes go through an unsigned type first, because char may be signed. A full frame is
    // 1460 + 12 = 1472 bytes, sent as 0x05 and 0xC0; the second would turn negative and spoil the
    // length.
    const size_t len = (static_cast<uint8_t>(wire[at + 2]) << 8) | static_cast<uint8_t>(wire[at + 3]);
    const std::string rtp = wire.substr(at + 4, len);
    EXPECT_EQ(static_cast<uint8_t>(rtp[1]) & 0x7f, 97);
    const uint16_t seq = static_cast<uint16_t>((static_cast<uint8_t>(rtp[2]) << 8) | static_cast<uint8_t>(rtp[3]));
    // Only the step from frame to frame is checked, as the first number is not assumed. The cast
    // lets 65535 followed by 0 count as consecutive.
    if (f > 0) {
      EXPECT_EQ(seq, static_cast<uint16_t>(lastSeq + 1));
    }
    // Compares with the first frame's timestamp, which lies after its 4-byte frame header and the
    // first 4 bytes of its RTP header.
    EXPECT_EQ(rtp.substr(4, 4), wire.substr(4 + 4, 4)) << "one timestamp per call";
    lastSeq = seq;
    sizes.push_back(static_cast<int>(len) - 12);
    payload += rtp.substr(12);
    at += 4 + len;
  }
  EXPECT_EQ(sizes, (std::vector<int>{1460, 1460, 80}));
  EXPECT_EQ(payload, std::string(audio.begin(), audio.end()));
  std::string down;
  // Four packets of 400 bytes make 1600. The first three are gathered into one delivery of 1200
  // bytes to prime the player, and the fourth then comes through alone with 400, hence two
  // payloads at the host.
  for (int i = 0; i < 4; ++i) down += rtsp_test::Frame(0, Rtp(static_cast<uint16_t>(i), std::string(400, 'a')));
  ASSERT_TRUE(server.Write(down));
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return host.Count() == 2; }));
  EXPECT_EQ(host.payloads[0].size(), 1200u);
  EXPECT_EQ(host.payloads[1].size(), 400u);
  const int32_t stop = Send<Qovra::StopTalkExMsg>(Qovra::kCmdStopTalk, [&](Qovra::StopTalkExMsg& b) { b.m_sessionId = id; });
  EXPECT_EQ(Answer(Qovra::kCmdStopTalk, stop), 0);
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_cms->m_talkStops.load() == 1; }));
  EXPECT_EQ(m_transit->SendTalkData(reinterpret_cast<const char*>(audio.data()), 10), 0) << "no playing talk: nothing to send";
}

TEST_F(TalkRoad, ChangedSampleRateIsRefusedWithAStopNotice) {
  ScriptedServer server;
  UseServer(server);
  HostMedia host;
  m_cms->m_rateChange = 8000;
  // The management server answers with another sample rate than the host asked for, so the talk is
  // refused with 18. No connection is accepted here: the refusal must not depend on the RTSP
  // server.
  EXPECT_EQ(Answer(Qovra::kCmdStartTalk, StartTalk(&host)), 18);
  // The management server has already granted the talk, so it must be told to stop it, under its
  // own session number, or it would keep the talk open.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_cms->m_talkStops.load() == 1; }));
  EXPECT_EQ(m_cms->m_lastStopSession.load(), 77);
  EXPECT_EQ(m_transit->GetSessionCount(3), 0u);
}

TEST_F(TalkRoad, AudioGoesOnPastAUdpTalkToTheInterleavedOneAfterIt) {
  // A UDP talk first (the lower id): it has no way back to the device.
  ScriptedServer udpServer;
  UseServer(udpServer);
  tp_test::RawSocket media(platform::kFamilyInet, platform::kSocketDatagram);
  ASSERT_EQ(platform::SocketBind(media.get(), tp_test::Numeric("127.0.0.1", 0)), 0);
  const int mediaPort = tp_test::SocketLocalPort(media.get());
  HostMedia udpHost;
  const int32_t udpTalk = Send<Qovra::StartTalkExMsg>(Qovra::kCmdStartTalk, [&](Qovra::StartTalkExMsg& b) {
    orb::DFieldCopy(b.m_cameraId, "1$1$0$8$voice$1$1");
    b.m_audioType = 1;
    b.m_audioBits = 16;
    b.m_sampleRate = 8000;
    b.m_rtspMode = 0;
    b.m_dataCallback = &transit_test::OnMedia;
    b.m_user = &udpHost;
  });
  ASSERT_TRUE(udpServer.Accept());
  const std::string setup = udpServer.ReadRequest();
  ASSERT_NE(setup.find("client_port="), std::string::npos) << setup;
  // The reply has to carry server_port, or the UDP talk would be refused and the test would lose
  // its first talk.
  ASSERT_TRUE(udpServer.Write(Reply(setup, "Session: 3\r\nTransport: RTP/AVP;unicast;server_port=" +
                                               std::to_string(mediaPort) + "-" + std::to_string(mediaPort + 1) +
                                               "\r\n")));
  const std::string play = udpServer.ReadRequest();
  ASSERT_TRUE(udpServer.Write(Reply(play, "")));
  ASSERT_EQ(Answer(Qovra::kCmdStartTalk, udpTalk), 0);

  ScriptedServer server;
  UseServer(server);
  HostMedia host;
  const int32_t talk = StartTalk(&host);
  // The order is what matters here: the uplink meets the UDP talk with the lower id first. With
  // the ids reversed, a module that gave up at the UDP talk would still pass.
  ASSERT_GT(talk, udpTalk);
  SetupAndPlay(server, Qovra::kCmdStartTalk, talk);

  const std::string audio(100, 'v');
  EXPECT_EQ(m_transit->SendTalkData(audio.data(), static_cast<int32_t>(audio.size())), 0);
  // One frame of 4 + 12 + 100 = 116 bytes. The size is asserted before the payload is cut out at
  // offset 16.
  const std::string wire = server.ReadBytes(4 + 12 + audio.size());
  ASSERT_EQ(wire.size(), 4 + 12 + audio.size()) << "the talk after the UDP one got its audio";
  EXPECT_EQ(wire.substr(16), audio);
}

TEST_F(TalkRoad, AudioGoesOnPastATalkWhoseConnectionIsDownAndTheCallSaysSo) {
  ScriptedServer first;
  UseServer(first);
  HostMedia firstHost;
  const int32_t down = StartTalk(&firstHost);
  SetupAndPlay(first, Qovra::kCmdStartTalk, down);
  ScriptedServer second;
  UseServer(second);
  HostMedia secondHost;
  const int32_t up = StartTalk(&secondHost);
  // The failing talk has to come before the good one in id order; otherwise the test could not
  // show that sending goes on past it.
  ASSERT_GT(up, down);
  SetupAndPlay(second, Qovra::kCmdStartTalk, up);

  // The worker is held inside a channel check, so that the first talk's
  // RTSP module has noticed its lost connection while the talk itself is
  // still there: its end waits in the worker's queue.
  struct Gate {
    std::promise<void> open;
    // Made from the promise above it, so the two members must keep this order. A shared future can
    // be waited on more than once, should the check run again.
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> held{false};
  };
  // Shared, because m_onCheck belongs to the fixture and keeps its copy after the test body has
  // ended.
  auto gate = std::make_shared<Gate>();
  // Opens on every way out of the test, so that the worker never stays held.
  struct Release {
    std::shared_ptr<Gate> gate;
    ~Release() {
      // On the normal path the gate is already open, and a second set_value throws. The exception
      // must not leave the destructor, where it would end the process.
      try {
        gate->open.set_value();
      } catch (const std::future_error&) {
      }
    }
  } release{gate};
  m_onCheck = [gate] {
    gate->held = true;
    gate->opened.wait();
  };
  // The blocking open is made to fail with 10 once it is let go, so it adds no stream and needs no
  // host or server.
  m_check = 10;
  const int32_t blocker = Open(1, nullptr);
  // The connection may be dropped only after the worker is known to be held; earlier, the worker
  // could remove the first talk before any call had met it.
  ASSERT_TRUE(tp_test::DriveUntil([] {}, [&] { return gate->held.load(); }));
  first.Close();

  const std::string audio(100, 'w');
  size_t calls = 0;
  // Sends until a call returns -1. How many calls that takes depends on when the loss is noticed,
  // so they are counted and the second server is later asked for exactly that many frames.
  const bool refused = tp_test::DriveUntil([] {}, [&] {
    ++calls;
    return m_transit->SendTalkData(audio.data(), static_cast<int32_t>(audio.size())) == -1;
  });
  // Opened before the assertion, because the blocking open's answer and the first talk's removal
  // both wait for the worker.
  gate->open.set_value();
  ASSERT_TRUE(refused) << "a talk whose RTSP module lost its connection makes the call fail";
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, blocker), 10);
  // Every call reached the second talk, the refused one too.
  const size_t frame = 4 + 12 + audio.size();
  const std::string wire = second.ReadBytes(calls * frame);
  EXPECT_EQ(wire.size(), calls * frame);
  // With the worker running again, the first talk's queued end is carried out and only the second
  // remains.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetSessionCount(3) == 1u; }));
}

TEST_F(TalkRoad, SendingWhileTheTalkStopsAndStartsAgainNeverTouchesAFreedModule) {
  std::atomic<bool> done{false};
  // Sends without pause through every start and stop. The result is ignored, since it depends on
  // whether the call meets no talk, a playing one or one going down.
  std::thread sender([&] {
    std::vector<uint8_t> audio(500, 1);
    while (!done.load()) m_transit->SendTalkData(reinterpret_cast<const char*>(audio.data()), 500);
  });
  // Each round uses a new server and host, so that the sender meets the module's creation and
  // removal afresh.
  for (int round = 0; round < 5; ++round) {
    ScriptedServer server;
    UseServer(server);
    HostMedia host;
    const int32_t id = StartTalk(&host);
    SetupAndPlay(server, Qovra::kCmdStartTalk, id);
    const int32_t stop = Send<Qovra::StopTalkExMsg>(Qovra::kCmdStopTalk, [&](Qovra::StopTalkExMsg& b) { b.m_sessionId = id; });
    EXPECT_EQ(Answer(Qovra::kCmdStopTalk, stop), 0);
  }
  done = true;
  // The loop above uses EXPECT in the test body, so a failed check still gets here; destroying a
  // thread that was not joined would end the process.
  sender.join();
  // A stop that met a send in progress leaves its RTSP module to a retry.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetRtspModuleCount() == 0u; }));
}

}  // namespace

namespace {

TEST_F(TransitRoad, MediaServerExceptionEndsItsLiveAndTalkSessionsAndTellsTheHostOfEach) {
  // A live stream and a talk on one media server, and a live stream on
  // another that the notice does not name.
  ScriptedServer other;
  HostMedia otherHost;
  const int32_t spared = PlayInterleaved(other, &otherHost);
  UseMediaServer("live/ch1");
  HostMedia liveHost;
  const int32_t live = Open(1, &liveHost);
  // The simulated server answers SETUP and PLAY by itself, so the test only waits for the host's
  // answer.
  ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, live), 0);
  HostMedia talkHost;
  const int32_t talk = StartTalk(&talkHost);
  ASSERT_EQ(Answer(Qovra::kCmdStartTalk, talk), 0);
  ASSERT_EQ(m_transit->GetRtspModuleCount(), 3u);

  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(Qovra::kCmdVideoExpction);
  auto* body = notice->GetBodyAs<Qovra::VideoExpctionMsg>();
  body->m_noticeType = 0;
  // The field past the text's end holds whatever the platform left there.
  std::memset(body->m_url, 'x', sizeof body->m_url);
  const std::string url = m_cms->m_url;
  // Copies the terminator too. Without it the address would run on into the filler and match no
  // session.
  std::memcpy(body->m_url, url.c_str(), url.size() + 1);
  ASSERT_EQ(QOVRAMessage::Post(notice.Get(), m_transit.Get(), nullptr, true), 0);
  auto ended = m_world.callback->WaitFor(Qovra::kCmdVideoExpction, Qovra::kMsgKindNotify);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->GetBodyAs<Qovra::VideoExpctionMsg>()->m_session, live);
  EXPECT_EQ(ended->GetBodyAs<Qovra::VideoExpctionMsg>()->m_noticeType, 0);
  EXPECT_STREQ(ended->GetBodyAs<Qovra::VideoExpctionMsg>()->m_cameraId, "1$1$0$1$enc$1$1");
  // The talk's end is reported under its own command, so one notice from the media server reaches
  // the host as two, each naming its session and camera.
  auto talkEnded = m_world.callback->WaitFor(Qovra::kCmdTalkExpction, Qovra::kMsgKindNotify);
  ASSERT_TRUE(talkEnded);
  const auto* t = talkEnded->GetBodyAs<Qovra::TalkExpctionMsg>();
  EXPECT_EQ(t->m_sessionId, talk);
  EXPECT_STREQ(t->m_cameraId, "1$1$0$8$voice$1$1");
  // Tests that the talk's URL starts with the notice's; further text after it is allowed.
  EXPECT_EQ(std::string(t->m_url).rfind(url, 0), 0u) << t->m_url;
  EXPECT_EQ(m_transit->GetSessionCount(3), 0u);
  // The other server's stream plays on.
  EXPECT_EQ(m_transit->GetSessionCount(1), 1u);
  EXPECT_TRUE(m_transit->GetRealSession(spared));
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetRtspModuleCount() == 1; }));
  EXPECT_TRUE(m_media.WaitFor([&] { return m_media.OpenConnections() == 0; }, 10000));
  EXPECT_EQ(m_cms->m_stops.load() + m_cms->m_talkStops.load(), 0)
      << "the server is gone: no stop is sent";

  // A notice whose URL has no terminator in the 1024 bytes written. It must match no session, and
  // the reading must stay within the field. The closes that follow show the module still answers,
  // both for the stream already ended and for the one spared.
  orb::DRef<QOVRAMessage> garbage = QOVRAMessage::Create(Qovra::kCmdVideoExpction);
  garbage->GetBodyAs<Qovra::VideoExpctionMsg>()->m_noticeType = 0;
  std::memset(garbage->GetBodyAs<Qovra::VideoExpctionMsg>()->m_url, 'y', 1024);
  ASSERT_EQ(QOVRAMessage::Post(garbage.Get(), m_transit.Get(), nullptr, true), 0);
  EXPECT_EQ(Close(live), 0);
  EXPECT_EQ(Close(spared), 0);
}

TEST_F(TransitRoad, StreamUrlAnswersCarryTheServersResult) {
  // Success, a small code and a large one: each must come back as it is for both the query and the
  // close, not reduced to success or a general failure.
  for (const int32_t result : {0, 10, 1000404}) {
    m_cms->m_result = result;
    const int32_t url = Send<Qovra::GetStreamUrlMsg>(
        Qovra::kCmdGetStreamUrl, [](Qovra::GetStreamUrlMsg& b) { orb::DFieldCopy(b.m_cameraId, "1$1$0$1"); });
    EXPECT_EQ(result, Answer(Qovra::kCmdGetStreamUrl, url));
    const int32_t close =
        Send<Qovra::CloseStreamUrlMsg>(Qovra::kCmdCloseStreamUrl, [](Qovra::CloseStreamUrlMsg& b) { b.m_cmsSession = 7; });
    EXPECT_EQ(result, Answer(Qovra::kCmdCloseStreamUrl, close));
  }
}

TEST_F(TransitRoad, StopEmptiesEveryMapAndFreesEveryReceiveSlot) {
  ScriptedServer live;
  // A host local to the test is enough for the two scripted servers: they send no media, so
  // nothing is delivered to it after the body ends.
  HostMedia host;
  PlayInterleaved(live, &host);
  ScriptedServer udp;
  UseServer(udp);
  const int32_t id = Open(0, &host);
  ASSERT_TRUE(udp.Accept());
  const std::string setup = udp.ReadRequest();
  // Nothing is sent from these ports. They are named because a UDP open whose SETUP reply lacks
  // them fails.
  ASSERT_TRUE(udp.Write(Reply(setup, "Session: 9\r\nTransport: RTP/AVP;unicast;server_port=9000-9001\r\n")));
  ASSERT_TRUE(udp.Write(Reply(udp.ReadRequest(), "")));
  ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
  // A playback and a talk beside them, on the simulated media server.
  UseMediaServer("record/ch1");
  const int32_t pb =
      StartPlayback<Qovra::StartPbByTimeExMsg>(Qovra::kCmdStartPbByTime, 1, &m_openHosts[0]);
  ASSERT_EQ(Answer(Qovra::kCmdStartPbByTime, pb), 0);
  UseMediaServer("talk/ch8");
  const int32_t talk = StartTalk(&m_openHosts[1]);
  ASSERT_EQ(Answer(Qovra::kCmdStartTalk, talk), 0);
  // Two live streams, a playback and a talk make four RTSP modules, one for each stream, but only
  // the one UDP stream takes a receive slot.
  EXPECT_EQ(m_transit->GetSessionCount(1), 2u);
  EXPECT_EQ(m_transit->GetSessionCount(2), 1u);
  EXPECT_EQ(m_transit->GetSessionCount(3), 1u);
  EXPECT_EQ(m_transit->GetRtspModuleCount(), 4u);
  EXPECT_EQ(m_transit->GetServerSessionCount(0), 1);
  // TearDown stops the module and checks the three maps and the slots,
  // and that every connection to the media server went with them.
}

// The environment's answers that the roads read, switched by the test.
class SwitchableEnv : public transit_test::FakeTransitEnv {
 public:
  // Keeps pointers to the fixture's flags and reads them at each question, so a test can change an
  // answer while the module runs. The flags are not owned and must outlive the module.
  SwitchableEnv(std::atomic<int32_t>* check, std::atomic<bool>* loggedIn, std::atomic<bool>* inTree)
      : FakeTransitEnv(check), m_loggedIn(loggedIn), m_inTree(inTree) {}
  // The channel's name is ignored: one flag answers for the whole camera tree.
  bool HasChannel(const char*) override { return m_inTree->load(); }
  bool IsCmsLoggedIn() override { return m_loggedIn->load(); }

 private:
  std::atomic<bool>* m_loggedIn;
  std::atomic<bool>* m_inTree;
};

// Runs the same roads with an environment whose login and camera tree can be switched. The base
// setup starts a module with the plain environment, so that one is stopped and replaced, and m_env
// is pointed at the new one before it starts. Otherwise messages passing through m_env would still
// go to the stopped module.
class TransitEnvRoad : public TransitRoad {
 protected:
  void SetUp() override {
    TransitRoad::SetUp();
    m_transit->Stop();
    m_transit = new TransitModule(&m_env, std::unique_ptr<Qovra::TransitEnv>(
                                              new SwitchableEnv(&m_check, &m_loggedIn, &m_inTree)));
    m_env.transit = m_transit.Get();
    ASSERT_EQ(m_transit->Start(), 0);
  }

  // Both flags start true, so the module behaves as usual until a test switches one off.
  std::atomic<bool> m_loggedIn{true};
  std::atomic<bool> m_inTree{true};
};

TEST_F(TransitEnvRoad, CloseWhileLoggedOutOfTheManagementServerSendsNoStop) {
  ScriptedServer first;
  HostMedia host;
  const int32_t id = PlayInterleaved(first, &host);
  m_loggedIn = false;
  // The host's close still succeeds; being logged out only suppresses the stop to the management
  // server.
  EXPECT_EQ(Close(id), 0);
  m_loggedIn = true;
  // The next open passes the management server after anything the close
  // posted to it, so the count below is final.
  ScriptedServer second;
  const int32_t next = PlayInterleaved(second, &host);
  EXPECT_EQ(m_cms->m_stops.load(), 0);
  EXPECT_EQ(Close(next), 0);
  // The counter reaches 1 for a close made while logged in, which shows that the 0 before it meant
  // no stop was sent and not that stops go uncounted.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_cms->m_stops.load() == 1; }));
}

TEST_F(TransitEnvRoad, CameraGoneFromTheTreeBeforeTheAnswerIsRefused) {
  ScriptedServer server;
  UseServer(server);
  HostMedia host;
  m_inTree = false;
  // The answer is 9 although the management server itself grants the open: the camera is looked up
  // in the tree before the stream is set up.
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(1, &host)), 9);
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_EQ(m_transit->GetRtspModuleCount(), 0u);
  m_inTree = true;
  // Uses the server that has accepted nothing so far. Had the refused open connected,
  // PlayInterleaved would take that stale connection and find no SETUP on it.
  const int32_t id = PlayInterleaved(server, &host);
  EXPECT_EQ(Close(id), 0);
}

TEST_F(TransitRoad, LiveAndTalkPauseAndResumeReachTheWire) {
  ScriptedServer liveServer;
  HostMedia host;
  const int32_t live = PlayInterleaved(liveServer, &host);
  PauseAndResumeOnTheWire<Qovra::PauseVideoMsg, Qovra::ResumeVideoMsg>(
      liveServer, Qovra::kCmdPauseVideo, Qovra::kCmdResumeVideo, live);
  // A paused and resumed stream stays the same session; the count shows it was neither dropped nor
  // opened twice.
  EXPECT_EQ(m_transit->GetSessionCount(1), 1u);
  EXPECT_EQ(Close(live), 0);

  ScriptedServer talkServer;
  UseServer(talkServer);
  const int32_t talk = StartTalk(&host);
  SetupAndPlay(talkServer, Qovra::kCmdStartTalk, talk);
  PauseAndResumeOnTheWire<Qovra::PauseTalkMsg, Qovra::ResumeTalkMsg>(
      talkServer, Qovra::kCmdPauseTalk, Qovra::kCmdResumeTalk, talk);
  const int32_t stop = Send<Qovra::StopTalkExMsg>(
      Qovra::kCmdStopTalk, [&](Qovra::StopTalkExMsg& b) { b.m_sessionId = talk; });
  EXPECT_EQ(Answer(Qovra::kCmdStopTalk, stop), 0);
}

// A live stream sent to another receiver (150): the SETUP names it, and the
// server's stream source, port and address come back in the answer.
TEST_F(TransitRoad, DestinationOpenNamesTheReceiverAndAnswersTheServersSource) {
  ScriptedServer server;
  UseServer(server);
  HostMedia host;
  const int32_t id =
      Send<Qovra::OpenVideoExMsgEx>(Qovra::kCmdOpenVideoEx, [&](Qovra::OpenVideoExMsgEx& b) {
        orb::DFieldCopy(b.m_cameraId, "1$1$0$1$enc$1$1");
        b.m_transport = 0;
        b.m_dataCallback = &OnMedia;
        b.m_user = &host;
        // With forwarding set, the transport names the given receiver and not a port of this
        // machine. Port 6000 becomes the pair 6000-6001 in the SETUP.
        b.m_forward = true;
        b.m_dstAddr = "10.9.8.7";
        b.m_dstPort = 6000;
      });
  ASSERT_TRUE(server.Accept());
  const std::string setup = server.ReadRequest();
  EXPECT_NE(
      setup.find("Transport: RTP/AVP/UDP;unicast;destination=10.9.8.7;client_port=6000-6001\r\n"),
      std::string::npos)
      << setup;
  ASSERT_TRUE(
      server.Write(Reply(setup,
                         "Session: 31\r\nTransport: RTP/AVP/UDP;unicast;destination=10.9.8.7;"
                         "client_port=6000-6001;server_port=9100-9101;ssrc=5A5A\r\n")));
  const std::string play = server.ReadRequest();
  EXPECT_EQ(play.substr(0, 5), "PLAY ") << play;
  ASSERT_TRUE(server.Write(Reply(play, "")));
  // Waits for the message itself, because the server's source is in its body and Answer would give
  // only the result.
  orb::DRef<QOVRAMessage> answer =
      m_world.callback->WaitFor(Qovra::kCmdOpenVideoEx, Qovra::kMsgKindResponse, id);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetBody()->m_result, 0);
  const auto* b = answer->GetBodyAs<Qovra::OpenVideoExMsgEx>();
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->m_ssrc, "5A5A");
  // The first port of the server's pair 9100-9101.
  EXPECT_EQ(b->m_serverPort, 9100);
  // The SETUP reply names no source address, so the host gets the address of the RTSP server.
  EXPECT_STREQ(b->m_serverHost, "127.0.0.1");
  EXPECT_EQ(Close(id), 0);
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetServerSessionCount(0) == 0; }));
}

// Another process holding the next four pairs of the allocator's cycle
// (even ports from 4588, wrapping below 65534) fails no open: the listen
// goes on past them and the SETUP names the first pair that bound.
TEST_F(TransitRoad, ListensHeldByOthersArePassedOverAndTheOpenGoesOn) {
  ScriptedServer server;
  UseServer(server);
  // Tests running beside this one hold ports too: a run they touch is
  // skipped.
  std::vector<int> held;
  std::vector<std::unique_ptr<tp_test::RawSocket>> taken;
  for (int tries = 0; tries < 100 && taken.size() < 4; ++tries) {
    held.clear();
    taken.clear();
    // Moves the shared allocator on and takes the four ports after it, the ones the next open will
    // try: from 5000 that would be 5002, 5004, 5006 and 5008. Starting points above 60000 are
    // skipped, so that the run does not meet the wrap, after which the open's port would be lower
    // than those held.
    uint32_t port = RtpLocalPortAlloc();
    while (port > 60000) port = RtpLocalPortAlloc();
    for (int i = 0; i < 4; ++i) {
      port += 2;
      taken.emplace_back(new tp_test::RawSocket(platform::kFamilyInet, platform::kSocketDatagram));
      if (platform::SocketBind(taken.back()->get(), tp_test::Numeric("0.0.0.0", static_cast<int>(port))) != 0) {
        // One port already in use spoils the run. Dropping the sockets frees those bound so far,
        // and the outer loop tries again from a later place.
        taken.clear();
        break;
      }
      held.push_back(static_cast<int>(port));
    }
  }
  ASSERT_EQ(taken.size(), 4u) << "no free run of ports on this machine";
  HostMedia host;
  const int32_t id = Open(0, &host);
  ASSERT_TRUE(server.Accept());
  const std::string setup = server.ReadRequest();
  const int clientPort = NumberAfter(setup, "client_port=");
  // Only above the last held port, not exactly the next one, because other processes may hold that
  // as well.
  EXPECT_GT(clientPort, held.back()) << setup;
  EXPECT_EQ(clientPort % 2, 0);
  ASSERT_TRUE(server.Write(Reply(setup, "Session: 9\r\nTransport: RTP/AVP;unicast;server_port=9000-9001\r\n")));
  const std::string play = server.ReadRequest();
  ASSERT_TRUE(server.Write(Reply(play, "")));
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
  EXPECT_EQ(m_transit->GetServerSessionCount(0), 1);
  EXPECT_EQ(Close(id), 0);
}

// The RTP frame of one talk uplink send of payload, as the server reads it.
std::string ReadTalkPayload(ScriptedServer& server, size_t payload) {
  // A short read gives an empty string, so the caller's comparison fails, where cutting at offset
  // 16 could throw. It fits payloads of up to 1460 bytes, as longer ones are split over several
  // frames.
  const std::string frame = server.ReadBytes(4 + 12 + payload);
  return frame.size() == 4 + 12 + payload ? frame.substr(4 + 12) : std::string();
}

TEST_F(TalkRoad, AudioGoesToEveryPlayingTalkAndALostOneStopsNoOther) {
  ScriptedServer first;
  ScriptedServer second;
  HostMedia host;
  UseServer(first);
  const int32_t a = StartTalk(&host);
  SetupAndPlay(first, Qovra::kCmdStartTalk, a);
  UseServer(second);
  const int32_t b = StartTalk(&host);
  SetupAndPlay(second, Qovra::kCmdStartTalk, b);
  const std::string audio(100, 'v');
  ASSERT_EQ(m_transit->SendTalkData(audio.data(), static_cast<int32_t>(audio.size())), 0);
  EXPECT_EQ(ReadTalkPayload(first, audio.size()), audio);
  EXPECT_EQ(ReadTalkPayload(second, audio.size()), audio);
  // The first talk's server goes: that talk ends, the second still hears.
  first.Close();
  // The notice has to come before the next send: until the lost talk is removed, a call that meets
  // it returns -1, and the check for 0 below could fail.
  auto lost = m_world.callback->WaitFor(Qovra::kCmdVideoRtspDisconnect, Qovra::kMsgKindNotify);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>()->m_sessionId, a);
  EXPECT_EQ(m_transit->GetSessionCount(3), 1u);
  // Another letter and length than the first send, so bytes left over from that one cannot pass
  // for this payload.
  const std::string more(60, 'w');
  EXPECT_EQ(m_transit->SendTalkData(more.data(), static_cast<int32_t>(more.size())), 0);
  EXPECT_EQ(ReadTalkPayload(second, more.size()), more);
  const int32_t stop = Send<Qovra::StopTalkExMsg>(
      Qovra::kCmdStopTalk, [&](Qovra::StopTalkExMsg& s) { s.m_sessionId = b; });
  EXPECT_EQ(Answer(Qovra::kCmdStopTalk, stop), 0);
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetRtspModuleCount() == 0; }));
}

// A UDP talk has no way back to the device: it is passed over, and the
// interleaved talk after it in id order still gets the audio.
TEST_F(TalkRoad, UdpTalkIsPassedOverAndTheTalksAfterItHear) {
  ScriptedServer udp;
  UseServer(udp);
  HostMedia host;
  // The 0 asks for UDP; the default used for the second talk is the interleaved transport.
  const int32_t a = StartTalk(&host, 0);
  ASSERT_TRUE(udp.Accept());
  const std::string setup = udp.ReadRequest();
  ASSERT_GT(NumberAfter(setup, "client_port="), 0) << setup;
  ASSERT_TRUE(udp.Write(
      Reply(setup, "Session: 12\r\nTransport: RTP/AVP;unicast;server_port=9200-9201\r\n")));
  ASSERT_TRUE(udp.Write(Reply(udp.ReadRequest(), "")));
  ASSERT_EQ(Answer(Qovra::kCmdStartTalk, a), 0);
  ScriptedServer tcp;
  UseServer(tcp);
  const int32_t b = StartTalk(&host);
  SetupAndPlay(tcp, Qovra::kCmdStartTalk, b);
  // Makes sure the UDP talk is met first; behind the interleaved one it would prove nothing.
  ASSERT_LT(a, b);
  const std::string audio(80, 'u');
  // Passing over a UDP talk is no failure, so the call returns 0, unlike one that meets a lost
  // connection.
  EXPECT_EQ(m_transit->SendTalkData(audio.data(), static_cast<int32_t>(audio.size())), 0);
  EXPECT_EQ(ReadTalkPayload(tcp, audio.size()), audio);
  for (int32_t id : {a, b}) {
    const int32_t stop = Send<Qovra::StopTalkExMsg>(
        Qovra::kCmdStopTalk, [&](Qovra::StopTalkExMsg& s) { s.m_sessionId = id; });
    EXPECT_EQ(Answer(Qovra::kCmdStopTalk, stop), 0);
  }
  // Polled, since a receive slot may be freed only on a later try when its removal meets a receive
  // round.
  EXPECT_TRUE(tp_test::DriveUntil([] {}, [&] { return m_transit->GetServerSessionCount(0) == 0; }));
}

}  // namespace
