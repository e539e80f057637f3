// The transit module's roads against the simulated media server: what the
// host's data callback gets over each transport is the server's payload
// set in order, and what the roads send (SETUP forms, PLAY with Range and
// Speed, PAUSE, the talk uplink) is read back from the server's records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/d_field_text.h"
#include "modules/transit_test_env.h"
#include "simplatform/sim_media_server.h"
#include "support/wait.h"

namespace {

using Qovra::QOVRAMessage;
using simplatform::SimMediaFault;
using simplatform::SimMediaPayloads;
using simplatform::SimMediaServer;
using transit_test::HostMedia;
using transit_test::OnMedia;

// The k-th payload delivered is payload k of the set, looping: nothing
// lost, doubled or out of order.
void ExpectThePayloadSetInOrder(const std::vector<std::string>& got, size_t from = 0) {
  const std::vector<std::string>& set = SimMediaPayloads();
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k], set[(from + k) % set.size()]) << "delivery " << k << " is payload "
                                                    << simplatform::SimPayloadIndex(got[k]);
  }
}

class TransitMediaServer : public transit_test::TransitFixture {
 protected:
  void SetUp() override {
    TransitFixture::SetUp();
    ASSERT_EQ(m_server.Start(), 0);
    m_cms->m_url = m_server.Url("live/ch1");
  }
  void TearDown() override {
    TransitFixture::TearDown();
    // Every connection the roads made is gone with its session.
    EXPECT_TRUE(m_server.WaitFor([&] { return m_server.OpenConnections() == 0; }, 10000));
    m_server.Stop();
  }
  bool WaitForPayloads(HostMedia& host, size_t n) {
    return qovra_test::WaitUntil([&] { return host.Count() >= n; }, 20);
  }
  template <class Body>
  int32_t Control(int32_t cmd, const std::function<void(Body&)>& fill) {
    return Answer(cmd, Send<Body>(cmd, fill));
  }

  SimMediaServer m_server;
};

TEST_F(TransitMediaServer, LiveOverEachTransportDeliversThePayloadSetInOrder) {
  struct Case {
    int32_t transport;
    const char* setupTransport;  // how the SETUP's Transport begins
  } cases[] = {
      {0, "RTP/AVP/UDP;unicast;client_port="},
      {1, "RTP/AVP/TCP; interleaved=0-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transport);
    m_server.ClearMediaRecords();
    HostMedia host;
    const int32_t id = Open(c.transport, &host);
    ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
    // UDP holds 200 packets for reordering before the first comes out.
    ASSERT_TRUE(WaitForPayloads(host, 3 * SimMediaPayloads().size()));
    ExpectThePayloadSetInOrder(host.Payloads());
    EXPECT_EQ(Close(id), 0);
    ASSERT_TRUE(m_server.WaitFor([&] { return m_server.Streams() == 0; }, 10000));
    const auto setups = m_server.RtspRequests("SETUP");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].uri, m_server.Url("live/ch1?token=5"));
    EXPECT_EQ(setups[0].Header("Transport").rfind(c.setupTransport, 0), 0u) << setups[0].Header("Transport");
    EXPECT_EQ(m_server.RtspCount("DESCRIBE"), 0);
    const auto plays = m_server.RtspRequests("PLAY");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].Header("Range"), "") << "a live PLAY has no Range";
    EXPECT_EQ(plays[0].Header("Speed"), "") << "nor a Speed";
    if (c.transport == 0) {
      EXPECT_GE(m_server.RtpDatagramsReceived(), 1) << "the UDP road's tunnel packet";
    }
  }
}

TEST_F(TransitMediaServer, ServerDroppingTheConnectionReachesTheHost) {
  HostMedia host;
  const int32_t id = Open(1, &host);
  ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
  ASSERT_TRUE(WaitForPayloads(host, 1));
  m_server.CloseConnections();
  auto lost = m_world.callback->WaitFor(Qovra::kCmdVideoRtspDisconnect, Qovra::kMsgKindNotify);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->GetBodyAs<Qovra::VideoRtspDisconnectMsg>()->m_sessionId, id);
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return m_transit->GetRtspModuleCount() == 0; }));
}

TEST_F(TransitMediaServer, RefusedOrDroppedSetupAnswersTheOpenAndLeavesNothing) {
  struct Case {
    simplatform::SimMediaFaultRule fault;
    int32_t answer;
  } cases[] = {
      {{SimMediaFault::kRefuse, "SETUP", 1, 461}, 1003461},
      {{SimMediaFault::kRefuse, "PLAY", 1, 503}, 1003503},
      {{SimMediaFault::kCloseBeforeAnswer, "SETUP", 1}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    m_server.AddFault(c.fault);
    HostMedia host;
    EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(1, &host)), c.answer);
    EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
    EXPECT_TRUE(qovra_test::WaitUntil([&] { return m_transit->GetRtspModuleCount() == 0; }));
    EXPECT_TRUE(m_server.WaitFor([&] { return m_server.OpenConnections() == 0; }, 10000));
    EXPECT_EQ(host.Count(), 0u);
  }
}

// A strict server compares the whole id: a long one goes back whole and
// alone, without the timeout; one past 1024 characters fails the open
// before any PLAY.
TEST_F(TransitMediaServer, LongSessionIdGoesBackWholeOrTheOpenFailsBeforePlay) {
  m_server.SetSessionTimeout(60);
  for (const int32_t length : {64, 200, 1024}) {
    SCOPED_TRACE(length);
    m_server.ClearMediaRecords();
    m_server.SetSessionIdLength(length);
    HostMedia host;
    const int32_t id = Open(1, &host);
    ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
    ASSERT_TRUE(WaitForPayloads(host, 1));
    const auto plays = m_server.RtspRequests("PLAY");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].Header("Session").size(), static_cast<size_t>(length));
    EXPECT_EQ(plays[0].Header("Session").find(';'), std::string::npos);
    EXPECT_EQ(Close(id), 0);
    ASSERT_TRUE(m_server.WaitFor([&] { return m_server.Streams() == 0; }, 10000));
  }
  m_server.ClearMediaRecords();
  m_server.SetSessionIdLength(1025);
  HostMedia host;
  EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, Open(1, &host)), Qovra::kReplyRtspSessionTooLong);
  EXPECT_EQ(m_server.RtspCount("PLAY"), 0);
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return m_transit->GetRtspModuleCount() == 0; }));
}

// A close that meets a host callback slower than the unbind waits leaves
// the unbind to a retry on the worker. A stop right after it empties the
// RTSP module pool: the retry then finds no module and frees the session,
// so the stop must unbind every module before it empties the pool, or the
// module (and its delivery in progress) go on inside a freed session, which
// ASan shows.
TEST_F(TransitMediaServer, StopRightAfterAStreamClosedDuringASlowDeliveryFreesNoSessionInUse) {
  std::atomic<bool> slow{false};
  HostMedia host;
  host.onData = [&](int32_t) {
    if (slow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  const int32_t id = Open(1, &host);
  ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
  ASSERT_TRUE(WaitForPayloads(host, 1));
  slow = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Close(id), 0);
  m_transit->Stop();
  EXPECT_EQ(m_transit->GetSessionCount(1), 0u);
  EXPECT_EQ(m_transit->GetRtspModuleCount(), 0u);
}

// A server that states a short timeout gets keep-alives that name the
// session well inside it, on the interleaved transport that sends no RTCP.
TEST_F(TransitMediaServer, ShortStatedTimeoutGetsKeepAlivesNamingTheSession) {
  m_server.SetSessionTimeout(2);
  HostMedia host;
  const int32_t id = Open(1, &host);
  ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, id), 0);
  ASSERT_TRUE(m_server.WaitFor([&] { return m_server.RtspCount("OPTIONS") >= 2; }, 20000));
  const auto plays = m_server.RtspRequests("PLAY");
  ASSERT_EQ(plays.size(), 1u);
  for (const auto& options : m_server.RtspRequests("OPTIONS")) {
    EXPECT_EQ(options.Header("Session"), plays[0].Header("Session"));
  }
  EXPECT_EQ(Close(id), 0);
}

TEST_F(TransitMediaServer, CloseWhileTheSetupOrPlayIsUnansweredAnswersTheOpen) {
  for (const char* method : {"SETUP", "PLAY"}) {
    SCOPED_TRACE(method);
    m_server.AddFault({SimMediaFault::kStall, method, 1});
    const int32_t before = m_server.RtspCount(method);
    HostMedia host;
    const int32_t id = Open(1, &host);
    ASSERT_TRUE(m_server.WaitFor([&] { return m_server.RtspCount(method) == before + 1; }, 10000));
    EXPECT_EQ(Close(id), 0);
    // The RTSP module that would have answered it is gone with the session.
    EXPECT_EQ(Answer(Qovra::kCmdOpenVideo, id), 16);
    EXPECT_TRUE(qovra_test::WaitUntil([&] { return m_transit->GetRtspModuleCount() == 0; }));
  }
}

TEST_F(TransitMediaServer, UdpHostCallbackThatClosesItsOwnStreamDoesNotDeadlock) {
  HostMedia host;
  std::atomic<int32_t> closed{-1};
  CloseOnFirstPayload(&host, &closed);
  ASSERT_EQ(Answer(Qovra::kCmdOpenVideo, Open(0, &host)), 0);
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return closed.load() == 0; }, 20));
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return m_transit->GetServerSessionCount(0) == 0; }));
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return m_transit->GetRtspModuleCount() == 0; }));
  EXPECT_EQ(host.Count(), 1u) << "nothing after the state went to closing";
}

TEST_F(TransitMediaServer, PlaybackByFileEndsItsDataAndPauseResumeSpeedSeekReachTheServer) {
  m_cms->m_url = m_server.Url("record/ch1");
  HostMedia host;
  const int32_t id = StartPlayback<Qovra::StartPbByFileExMsg>(Qovra::kCmdStartPbByFile, 1, &host);
  ASSERT_EQ(Answer(Qovra::kCmdStartPbByFile, id), 0);
  // The recording once, then the server's end of data reaches the host.
  auto over = m_world.callback->WaitFor(Qovra::kCmdDataOver, Qovra::kMsgKindNotify);
  ASSERT_TRUE(over);
  EXPECT_EQ(host.Count(), SimMediaPayloads().size());
  ExpectThePayloadSetInOrder(host.Payloads());
  const auto play = m_server.RtspRequests("PLAY");
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(play[0].Header("Speed"), "1.000");
  EXPECT_EQ(play[0].Header("Range").rfind("clock=", 0), 0u) << play[0].head;
  EXPECT_EQ(m_server.RtspRequests("SETUP")[0].Header("Transport"), "RTP/AVP/TCP; interleaved=0-1")
      << "playback is always interleaved";

  EXPECT_EQ(Control<Qovra::PausePlaybackMsg>(Qovra::kCmdPausePlayback, [&](auto& b) { b.m_sessionId = id; }), 0);
  ASSERT_TRUE(m_server.WaitFor([&] { return m_server.RtspCount("PAUSE") == 1; }, 10000));
  EXPECT_EQ(Control<Qovra::ResumePlaybackMsg>(Qovra::kCmdResumePlayback, [&](auto& b) {
              b.m_sessionId = id;
              b.m_speed = 2.0f;
            }),
            0);
  ASSERT_TRUE(m_server.WaitFor([&] { return m_server.RtspCount("PLAY") == 2; }, 10000));
  EXPECT_EQ(m_server.RtspRequests("PLAY")[1].Header("Speed"), "2.000");
  EXPECT_EQ(m_server.RtspRequests("PLAY")[1].Header("Range"), "0");
  // A speed change while playing: PAUSE, and PLAY at the new speed once the
  // PAUSE is answered.
  EXPECT_EQ(Control<Qovra::SetSpeedPlaybackMsg>(Qovra::kCmdSetSpeedPlayback, [&](auto& b) {
              b.m_sessionId = id;
              b.m_speed = 4.0f;
            }),
            0);
  ASSERT_TRUE(m_server.WaitFor([&] { return m_server.RtspCount("PLAY") == 3; }, 10000));
  EXPECT_EQ(m_server.RtspCount("PAUSE"), 2);
  EXPECT_EQ(m_server.RtspRequests("PLAY")[2].Header("Speed"), "4.000");
  std::vector<std::string> order;
  for (const auto& r : m_server.RtspRequests()) order.push_back(r.method);
  EXPECT_EQ(order, (std::vector<std::string>{"SETUP", "PLAY", "PAUSE", "PLAY", "PAUSE", "PLAY"}));
  // A seek plays the recording again from its start, to a second end.
  EXPECT_EQ(Control<Qovra::SeekPlaybackMsg>(Qovra::kCmdSeekPlayback, [&](auto& b) {
              b.m_sessionId = id;
              b.m_beginTime = 1700000100;
              b.m_endTime = 1700000200;
            }),
            0);
  ASSERT_TRUE(m_server.WaitFor([&] { return m_server.EndsOfData() == 2; }, 10000));
  ASSERT_TRUE(WaitForPayloads(host, 2 * SimMediaPayloads().size()));
  ExpectThePayloadSetInOrder(host.Payloads());
  EXPECT_EQ(m_server.RtspRequests("PLAY")[3].Header("Range").rfind("clock=", 0), 0u);
  EXPECT_EQ(m_server.RtspRequests("PLAY")[3].Header("Speed"), "");
  EXPECT_EQ(Control<Qovra::StopPlaybackExMsg>(Qovra::kCmdStopPlayback, [&](auto& b) { b.m_sessionId = id; }), 0);
  EXPECT_EQ(m_transit->GetSessionCount(2), 0u);
}

TEST_F(TransitMediaServer, PlaybackByTimeAtFullSpeedSendsNoRange) {
  m_cms->m_url = m_server.Url("record/ch1");
  m_server.SetEmptyPacketAtEnd(true);
  HostMedia host;
  const int32_t id = StartPlayback<Qovra::StartPbByTimeExMsg>(Qovra::kCmdStartPbByTime, 2, &host);
  ASSERT_EQ(Answer(Qovra::kCmdStartPbByTime, id), 0);
  // The empty packet and the SET_PARAMETER each end the data.
  ASSERT_TRUE(m_world.callback->WaitFor(Qovra::kCmdDataOver, Qovra::kMsgKindNotify));
  ASSERT_TRUE(qovra_test::WaitUntil(
      [&] { return m_world.callback->Count(Qovra::kCmdDataOver, Qovra::kMsgKindNotify) == 2; }));
  std::vector<std::string> got = host.Payloads();
  ASSERT_EQ(got.size(), SimMediaPayloads().size() + 1);
  EXPECT_EQ(got.back(), "") << "the empty packet reaches the host as a zero-length delivery";
  got.pop_back();
  ExpectThePayloadSetInOrder(got);
  const auto play = m_server.RtspRequests("PLAY");
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(play[0].Header("Speed"), "full");
  EXPECT_EQ(play[0].Header("Range"), "");
  EXPECT_EQ(Control<Qovra::StopPlaybackExMsg>(Qovra::kCmdStopPlayback, [&](auto& b) { b.m_sessionId = id; }), 0);
}

TEST_F(TransitMediaServer, TalkUplinkReachesTheServerAndDownlinkAudioTheHost) {
  m_cms->m_url = m_server.Url("talk/ch8");
  HostMedia host;
  const int32_t id = StartTalk(&host);
  ASSERT_EQ(Answer(Qovra::kCmdStartTalk, id), 0);
  // Priming: three 400-byte payloads make the first 1200-byte delivery.
  ASSERT_TRUE(WaitForPayloads(host, 2));
  const std::vector<std::string> down = host.Payloads();
  const auto& audio = simplatform::SimAudioPayloads();
  EXPECT_EQ(down[0], audio[0] + audio[1] + audio[2]);
  EXPECT_EQ(down[1], audio[3]);
  std::string sent(3000, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 13);
  ASSERT_EQ(m_transit->SendTalkData(sent.data(), static_cast<int32_t>(sent.size())), 0);
  ASSERT_TRUE(m_server.WaitFor([&] { return m_server.Uplink().size() >= 3; }, 10000));
  const auto up = m_server.Uplink();
  ASSERT_EQ(up.size(), 3u);
  std::string payload;
  for (size_t i = 0; i < up.size(); ++i) {
    EXPECT_EQ(up[i].payloadType, 97);
    EXPECT_EQ(up[i].timestamp, up[0].timestamp) << "one timestamp per call";
    EXPECT_EQ(up[i].sequence, static_cast<uint16_t>(up[0].sequence + i));
    payload += up[i].payload;
  }
  EXPECT_EQ(up[0].payload.size(), 1460u);
  EXPECT_EQ(up[2].payload.size(), 80u);
  EXPECT_EQ(payload, sent);
  EXPECT_EQ(Control<Qovra::StopTalkExMsg>(Qovra::kCmdStopTalk, [&](auto& b) { b.m_sessionId = id; }), 0);
  EXPECT_TRUE(m_server.WaitFor([&] { return m_server.Streams() == 0; }, 10000));
}

}  // namespace
