// The media roads end to end through the exported functions: the host logs
// in to the simulated management server, whose media answers name the
// simulated media server, opens live video and playbacks, and gets the
// media server's payload set in order at its data callback; closes, pauses,
// resumes and speed changes are read back from the media server's records.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_field_text.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_playback.h"
#include "core/qovra_real.h"
#include "core/qovra_talk.h"
#include "core/real_video_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "qovra/qovra.h"
#include "sim_platform_fixture.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_media_server.h"
#include "support/host_media.h"
#include "support/rtp_ports.h"
#include "support/wait.h"

namespace {

using simplatform::SimMediaPayloads;

constexpr int32_t kTimeoutMs = integration_test::kSimTimeoutMs;
constexpr const char* kCamera = "1001$1$0$1";
// A channel whose rights include playback.
constexpr const char* kRecordedCamera = "1001$1$0$0";

using qovra_test::HostMedia;
using qovra_test::OnMedia;

void ExpectThePayloadSetInOrder(const std::vector<std::string>& got) {
  const std::vector<std::string>& set = SimMediaPayloads();
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k], set[k % set.size()]) << "delivery " << k << " is payload " << simplatform::SimPayloadIndex(got[k]);
  }
}

class MediaRoadTest : public integration_test::SimPlatformTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, integration_test::StartMediaServerOf(cms, media));
    ASSERT_EQ(0, integration_test::LoadFixtureTree(cms));
    ASSERT_EQ(0, cms.Start());
    CreateInstance();
    LogInAndLoadTree();
  }
  void TearDown() override {
    DestroyInstance();
    // Whatever the library opened on the media server is gone with it.
    EXPECT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, kTimeoutMs));
    cms.Stop();
    media.Stop();
  }
  int32_t OpenLive(int32_t transport, HostMedia* host, int32_t* stream) {
    QOVRARealStreamInfo info{};
    std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", kCamera);
    info.stream_type = 1;
    info.media_type = 1;
    info.transport = transport;
    return QOVRA_GetRealStream(handle, stream, &info, OnMedia, host, kTimeoutMs);
  }
  // A playback by time of the recorded camera, 1700000000 to 1700000600.
  static QOVRATimeStreamInfo RecordedSpan() {
    QOVRATimeStreamInfo info{};
    std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", kRecordedCamera);
    info.transport = 1;
    info.source = 1;
    info.begin_time = 1700000000;
    info.end_time = 1700000600;
    return info;
  }
  // Every media session the management server opened has had its stop.
  bool AllStopped() {
    return cms.WaitFor(
        [&] {
          for (const auto& s : cms.MediaSessions()) {
            if (!s.stopped) return false;
          }
          return true;
        },
        kTimeoutMs);
  }

  simplatform::SimMediaServer media;
};

TEST_F(MediaRoadTest, LiveVideoOverEachTransportArrivesInOrderAndCloseEndsIt) {
  // 0 UDP; 1 TCP and 2 interleaved both run inside the RTSP connection.
  for (int32_t transport : {0, 1, 2}) {
    SCOPED_TRACE(transport);
    media.ClearMediaRecords();
    HostMedia host;
    int32_t stream = 0;
    ASSERT_EQ(QOVRA_OK, OpenLive(transport, &host, &stream));
    // UDP holds 200 packets for reordering before the first comes out.
    ASSERT_TRUE(qovra_test::WaitUntil([&] { return host.Count() >= 3 * SimMediaPayloads().size(); }, 30));
    ExpectThePayloadSetInOrder(host.Payloads());
    {
      std::lock_guard<std::mutex> g(host.lock);
      EXPECT_EQ(host.camera, kCamera);
      EXPECT_EQ(host.mediaTypes[0], 1);
    }
    ASSERT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
    const size_t atClose = host.Count();
    EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
    EXPECT_EQ(host.Count(), atClose) << "no data after the close returned";
    EXPECT_TRUE(AllStopped());
    // The SETUP went to the URL of the management server's answer with its
    // token, with no DESCRIBE before it.
    const auto session = cms.MediaSessions().back();
    const auto setups = media.RtspRequests("SETUP");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].uri, session.url + "?token=" + std::to_string(session.token));
    EXPECT_EQ(media.RtspCount("DESCRIBE"), 0);
  }
}

TEST_F(MediaRoadTest, CloseByCameraClosesEveryStreamOfTheCamera) {
  HostMedia first;
  HostMedia second;
  int32_t a = 0;
  int32_t b = 0;
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &first, &a));
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &second, &b));
  EXPECT_NE(a, b);
  ASSERT_TRUE(media.WaitFor([&] { return media.PlayingStreams() == 2; }, kTimeoutMs));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamByCameraId(handle, kCamera, kTimeoutMs));
  EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(cms.MediaSessions().size(), 2u);
  EXPECT_EQ(QOVRA_ERR_SEND, QOVRA_CloseRealStreamByCameraId(handle, kCamera, kTimeoutMs)) << "none left open";
}

TEST_F(MediaRoadTest, MediaServerDroppingTheConnectionEndsTheStreamAndANewOneOpens) {
  HostMedia host;
  int32_t stream = 0;
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &host, &stream));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return host.Count() > 0; }));
  media.CloseConnections();
  // The library closes the session: the management server hears its stop.
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
  HostMedia again;
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &again, &stream));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return again.Count() > 0; }));
  ExpectThePayloadSetInOrder(again.Payloads());
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
}

TEST_F(MediaRoadTest, RefusedSetupIsTheOpensResultAndLeavesNothingOpen) {
  media.AddFault({simplatform::SimMediaFault::kRefuse, "SETUP", 1, 461});
  HostMedia host;
  int32_t stream = 0;
  EXPECT_EQ(1003461, OpenLive(1, &host, &stream));
  EXPECT_TRUE(AllStopped());
  EXPECT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, kTimeoutMs));
  EXPECT_EQ(QOVRA_ERR_EMPTY, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs)) << "nothing was remembered";
}

// A SETUP or PLAY answer that can never be cut ends the open at once with
// the lost connection's result, over either transport, and leaves nothing
// open; the next open works.
TEST_F(MediaRoadTest, AnswerThatCanNeverBeCutEndsTheOpenAndLeavesNothingOpen) {
  struct Case {
    int32_t transport;
    const char* method;
    const char* bytes;
  };
  const Case cases[] = {
      {0, "SETUP", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Length: -1\r\n\r\n"},
      {1, "SETUP", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Length: 99999999\r\n\r\n"},
      {1, "PLAY", "RTSP/1.0 200 OK\r\nCSeq: %CSEQ%\r\nContent-Length: 1x\r\n\r\n"},
      {0, "PLAY", "garbage\r\n"},
  };
  for (const Case& c : cases) {
    media.SetAnswerBytes(c.bytes);
    media.AddFault({simplatform::SimMediaFault::kAnswerBytes, c.method, 1});
    HostMedia host;
    int32_t stream = 0;
    EXPECT_EQ(12, OpenLive(c.transport, &host, &stream)) << c.bytes;
    EXPECT_TRUE(AllStopped()) << c.bytes;
    EXPECT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, kTimeoutMs)) << c.bytes;
    EXPECT_EQ(QOVRA_ERR_EMPTY, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs)) << c.bytes;
  }
  HostMedia host;
  int32_t stream = 0;
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &host, &stream));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
}

TEST_F(MediaRoadTest, StalledPlayTimesOutAndTheOpenIsUndone) {
  media.AddFault({simplatform::SimMediaFault::kStall, "PLAY", 1});
  HostMedia host;
  int32_t stream = 0;
  QOVRARealStreamInfo info{};
  std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", kCamera);
  info.transport = 1;
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, QOVRA_GetRealStream(handle, &stream, &info, OnMedia, &host, 300));
  // What the open started is closed: the media server's connection and the
  // management server's session.
  EXPECT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, kTimeoutMs));
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(host.Count(), 0u);
  // And the next open works.
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &host, &stream));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
}

TEST_F(MediaRoadTest, HostCallbackThatClosesItsOwnStream) {
  HostMedia host;
  std::atomic<int32_t> closed{-1};
  host.onData = [&](int32_t id) {
    if (closed.load() == -1) closed = QOVRA_CloseRealStreamBySeq(handle, id, kTimeoutMs);
  };
  int32_t stream = 0;
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &host, &stream));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return closed.load() != -1; }));
  // The stream is the host's to close from its first payload on, even
  // before the open has returned.
  EXPECT_EQ(QOVRA_OK, closed.load());
  EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
  EXPECT_EQ(host.Count(), 1u) << "no delivery after the close";
  EXPECT_TRUE(AllStopped());
}

TEST_F(MediaRoadTest, PlaybackByTimeWithPauseResumeAndSpeedOnTheMediaServer) {
  HostMedia host;
  const QOVRATimeStreamInfo info = RecordedSpan();
  int32_t stream = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRecordStreamByTime(handle, &stream, &info, OnMedia, &host, kTimeoutMs));
  // The recording once, to its end.
  ASSERT_TRUE(media.WaitFor([&] { return media.EndsOfData() == 1; }, kTimeoutMs));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return host.Count() == SimMediaPayloads().size(); }));
  ExpectThePayloadSetInOrder(host.Payloads());
  {
    std::lock_guard<std::mutex> g(host.lock);
    EXPECT_EQ(host.mediaTypes[0], 2);
  }
  EXPECT_EQ(media.RtspRequests("PLAY")[0].Header("Speed"), "1.000");
  EXPECT_EQ(media.RtspRequests("PLAY")[0].Header("Range"), "");
  ASSERT_EQ(QOVRA_OK, QOVRA_PauseRecordStreamBySeq(handle, stream, kTimeoutMs));
  ASSERT_TRUE(media.WaitFor([&] { return media.RtspCount("PAUSE") == 1; }, kTimeoutMs));
  ASSERT_EQ(QOVRA_OK, QOVRA_ResumeRecordStreamBySeq(handle, stream, kTimeoutMs));
  ASSERT_TRUE(media.WaitFor([&] { return media.RtspCount("PLAY") == 2; }, kTimeoutMs));
  EXPECT_EQ(media.RtspRequests("PLAY")[1].Header("Speed"), "1.000");
  // Double speed while playing: a PAUSE, then PLAY at 2.
  ASSERT_EQ(QOVRA_OK, QOVRA_SetRecordStreamSpeed(handle, stream, 16, kTimeoutMs));
  ASSERT_TRUE(media.WaitFor([&] { return media.RtspCount("PLAY") == 3; }, kTimeoutMs));
  EXPECT_EQ(media.RtspCount("PAUSE"), 2);
  EXPECT_EQ(media.RtspRequests("PLAY")[2].Header("Speed"), "2.000");
  ASSERT_EQ(QOVRA_OK, QOVRA_CloseRecordStreamBySeq(handle, stream, kTimeoutMs));
  EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
  EXPECT_TRUE(AllStopped());
}

// The clock range of a PLAY: both times in local time, "Z" as the client
// writes them.
std::string ClockRange(time_t begin, time_t end) {
  auto local = [](time_t t) {
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", std::localtime(&t));
    return std::string(text);
  };
  return "clock=" + local(begin) + "-" + local(end);
}

TEST_F(MediaRoadTest, PlaybackByFilePlaysTheRecordsSpanWithPauseAndResume) {
  cms.SetRecordList("1001$0", simplatform::SimWireRecord(1700000000, 1700000600));
  QOVRARecordQuery query{};
  std::snprintf(query.camera_id, sizeof(query.camera_id), "%s", kRecordedCamera);
  query.source = 1;
  query.begin_time = 1699990000;
  query.end_time = 1700010000;
  int32_t count = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_QueryRecord(handle, &query, &count, kTimeoutMs));
  ASSERT_EQ(1, count);
  QOVRAFileStreamInfo info{};
  std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", kRecordedCamera);
  info.transport = 1;
  info.record_index = 0;
  HostMedia host;
  int32_t stream = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRecordStreamByFile(handle, &stream, &info, OnMedia, &host, kTimeoutMs));
  ASSERT_TRUE(media.WaitFor([&] { return media.EndsOfData() == 1; }, kTimeoutMs));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return host.Count() == SimMediaPayloads().size(); }));
  ExpectThePayloadSetInOrder(host.Payloads());
  const auto play = media.RtspRequests("PLAY");
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(play[0].Header("Range"), ClockRange(1700000000, 1700000600));
  EXPECT_EQ(play[0].Header("Speed"), "1.000");
  ASSERT_EQ(QOVRA_OK, QOVRA_PauseRecordStreamBySeq(handle, stream, kTimeoutMs));
  ASSERT_EQ(QOVRA_OK, QOVRA_ResumeRecordStreamBySeq(handle, stream, kTimeoutMs));
  ASSERT_TRUE(media.WaitFor([&] { return media.RtspCount("PLAY") == 2; }, kTimeoutMs));
  EXPECT_EQ(media.RtspCount("PAUSE"), 1);
  // A resume names no span: "Range: 0".
  EXPECT_EQ(media.RtspRequests("PLAY")[1].Header("Range"), "0");
  ASSERT_EQ(QOVRA_OK, QOVRA_CloseRecordStreamBySeq(handle, stream, kTimeoutMs));
  EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
  EXPECT_TRUE(AllStopped());
}

using integration_test::AnswerLog;

// The result of the answer to command cmd of sequence seq (bounded wait);
// -999 when none came.
int32_t ResultOf(AnswerLog& answers, int32_t cmd, int32_t seq) {
  integration_test::CallbackEntry found;
  found.result = -999;
  answers.WaitFor([&](const integration_test::CallbackEntry& a) { return a.cmd == cmd && a.seq == seq; }, &found);
  return found.result;
}

// Talk has no export: the host's side of it is the library's talk
// interface, reached through the instance behind the handle.
TEST_F(MediaRoadTest, TalkThroughTheTalkInterfaceCarriesAudioBothWays) {
  AnswerLog answers;
  HostMedia host;
  auto* talk = integration_test::FuncInterface<Qovra::IQOVRATalk>(handle, Qovra::kFuncTalk);
  ASSERT_NE(talk, nullptr);
  ASSERT_EQ(0, talk->SetCallback(&AnswerLog::Record, &answers));
  const int32_t id = talk->StartTalk(kCamera, 1, 1, 8, 8000, 1, OnMedia, &host);
  ASSERT_GT(id, 0);
  ASSERT_EQ(0, ResultOf(answers, Qovra::kCmdStartTalk, id));
  EXPECT_EQ(cms.MediaSessions().back().kind, "talk");
  // The device's audio, primed to 1200 bytes first.
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return host.Count() >= 2; }));
  const auto& audio = simplatform::SimAudioPayloads();
  EXPECT_EQ(host.Payloads()[0], audio[0] + audio[1] + audio[2]);
  {
    std::lock_guard<std::mutex> g(host.lock);
    EXPECT_EQ(host.mediaTypes[0], 3);
  }
  // The host's audio, through the sender the interface hands out.
  Qovra::QOVRATalkDataSender sender = nullptr;
  void* context = nullptr;
  ASSERT_EQ(0, talk->GetTalkDataSender(&sender, &context));
  ASSERT_NE(sender, nullptr);
  std::string sent(2000, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7);
  ASSERT_EQ(0, sender(sent.data(), static_cast<int32_t>(sent.size()), &context));
  ASSERT_TRUE(media.WaitFor([&] { return media.Uplink().size() >= 2; }, kTimeoutMs));
  const auto up = media.Uplink();
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[0].payload + up[1].payload, sent);
  EXPECT_EQ(up[0].timestamp, up[1].timestamp);
  EXPECT_EQ(up[1].sequence, static_cast<uint16_t>(up[0].sequence + 1));
  const int32_t stop = talk->StopTalk(kCamera, 0, id);
  ASSERT_GT(stop, 0);
  EXPECT_EQ(0, ResultOf(answers, Qovra::kCmdStopTalk, stop));
  EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(0, talk->RemoveCallback(&AnswerLog::Record, &answers));
}

// A host's data callback that destroys its own instance is refused, as the
// other host callbacks are: the media thread it runs on is one the destroy
// would have to stop (and the open still waiting would have to wait for
// it). The instance and its stream go on.
TEST_F(MediaRoadTest, StreamOpenedFromInsideADataCallbackPlays) {
  // The UDP receive thread runs the first stream's callback; the second
  // stream is attached to the same thread's server while the callback waits.
  HostMedia first;
  HostMedia second;
  std::atomic<int32_t> opened{-1};
  int32_t inner = 0;
  first.onData = [&](int32_t) {
    if (opened.load() == -1) opened = OpenLive(0, &second, &inner);
  };
  int32_t outer = 0;
  ASSERT_EQ(QOVRA_OK, OpenLive(0, &first, &outer));
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return opened.load() != -1; }, 30));
  EXPECT_EQ(QOVRA_OK, opened.load());
  EXPECT_TRUE(qovra_test::WaitUntil([&] { return second.Count() > 0; }, 30));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, inner, kTimeoutMs));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, outer, kTimeoutMs));
  EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
}

TEST_F(MediaRoadTest, DestroyFromItsOwnDataCallbackIsRefused) {
  // 0 UDP (the receive thread); 1 interleaved (the RTSP module's thread).
  for (int32_t transport : {0, 1}) {
    SCOPED_TRACE(transport);
    HostMedia host;
    std::atomic<int32_t> destroyed{-1};
    host.onData = [&](int32_t) {
      if (destroyed.load() == -1) destroyed = QOVRA_Destroy(handle);
    };
    int32_t stream = 0;
    ASSERT_EQ(QOVRA_OK, OpenLive(transport, &host, &stream));
    ASSERT_TRUE(qovra_test::WaitUntil([&] { return destroyed.load() != -1; }, 30));
    EXPECT_EQ(QOVRA_ERR_SEND, destroyed.load());
    const size_t seen = host.Count();
    ASSERT_TRUE(qovra_test::WaitUntil([&] { return host.Count() > seen; }, 30));
    EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
    EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
  }
}

// What the host's real, playback and talk callbacks heard of a session's
// end: the notice's session, its type (the video notice's type, the lost
// connection's media type) and its camera.
struct SessionEnd : integration_test::CallbackEntry {
  int32_t session = 0;
  int32_t type = -1;
  std::string camera;
  std::string text;
};

SessionEnd ReadSessionEnd(const Qovra::QOVRACBMessage& body) {
  SessionEnd e;
  static_cast<integration_test::CallbackEntry&>(e) = integration_test::ReadCallbackEntry(body);
  auto set = [&e](int32_t session, int32_t type, std::string_view camera, std::string_view text) {
    e.session = session;
    e.type = type;
    e.camera = std::string(camera);
    e.text = std::string(text);
  };
  if (auto* v = dynamic_cast<const Qovra::VideoExpctionMsg*>(&body)) {
    set(v->m_session, v->m_noticeType, orb::DFieldView(v->m_cameraId), orb::DFieldView(v->m_url));
  } else if (auto* t = dynamic_cast<const Qovra::TalkExpctionMsg*>(&body)) {
    set(t->m_sessionId, -1, orb::DFieldView(t->m_cameraId), orb::DFieldView(t->m_url));
  } else if (auto* ss = dynamic_cast<const Qovra::SSExpctionMsg*>(&body)) {
    set(ss->m_sessionId, -1, orb::DFieldView(ss->m_cameraId), orb::DFieldView(ss->m_notice));
  } else if (auto* d = dynamic_cast<const Qovra::VideoRtspDisconnectMsg*>(&body)) {
    set(d->m_sessionId, d->m_mediaType, {}, {});
  }
  return e;
}

using SessionEndLog = integration_test::CallbackLog<SessionEnd, ReadSessionEnd>;

// The roads' ends the platform causes: its exception notices and a lost
// media connection, heard at the host's interface callbacks. Playbacks come
// from a storage server of their own, as on the platform.
class MediaEndsTest : public MediaRoadTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, storage.Start());
    MediaRoadTest::SetUp();
    real = integration_test::FuncInterface<Qovra::IQOVRAReal>(handle, Qovra::kFuncReal);
    playback = integration_test::FuncInterface<Qovra::IQOVRAPlayback>(handle, Qovra::kFuncPlayback);
    talk = integration_test::FuncInterface<Qovra::IQOVRATalk>(handle, Qovra::kFuncTalk);
    ASSERT_TRUE(real && playback && talk);
    for (Qovra::IQOVRAFuncBase* f : Interfaces())
      ASSERT_EQ(0, f->SetCallback(&SessionEndLog::Record, &log));
  }
  void TearDown() override {
    for (Qovra::IQOVRAFuncBase* f : Interfaces()) {
      if (f != nullptr) f->RemoveCallback(&SessionEndLog::Record, &log);
    }
    MediaRoadTest::TearDown();
    EXPECT_TRUE(storage.WaitFor([&] { return storage.OpenConnections() == 0; }, kTimeoutMs));
    storage.Stop();
  }
  std::vector<Qovra::IQOVRAFuncBase*> Interfaces() { return {real, playback, talk}; }

  int32_t StartTalk(HostMedia* host) {
    const int32_t id = talk->StartTalk(kCamera, 1, 1, 8, 8000, 1, OnMedia, host);
    EXPECT_GT(id, 0);
    EXPECT_EQ(0, log.Answer(Qovra::kCmdStartTalk, id).result);
    return id;
  }
  int32_t StartPlaybackByTime(HostMedia* host) {
    const QOVRATimeStreamInfo info = RecordedSpan();
    int32_t stream = 0;
    cms.SetMediaServer(simplatform::SimServer::kHost, static_cast<uint16_t>(storage.Port()));
    EXPECT_EQ(QOVRA_OK,
              QOVRA_GetRecordStreamByTime(handle, &stream, &info, OnMedia, host, kTimeoutMs));
    cms.SetMediaServer(simplatform::SimServer::kHost, static_cast<uint16_t>(media.Port()));
    return stream;
  }
  // The management server's media session of kind ("live", "time",
  // "talk"): the last one opened.
  simplatform::SimMediaSession SessionOf(const std::string& kind) {
    simplatform::SimMediaSession found;
    for (const auto& s : cms.MediaSessions()) {
      if (s.kind == kind) found = s;
    }
    return found;
  }
  // The first notice of cmd about session.
  SessionEnd EndOf(int32_t cmd, int32_t session) {
    SessionEnd found;
    found.result = SessionEndLog::kNoEntry;
    log.WaitFor(
        [&](const SessionEnd& e) {
          return e.kind == Qovra::kMsgKindNotify && e.cmd == cmd && e.session == session;
        },
        &found);
    return found;
  }

  simplatform::SimMediaServer storage;
  SessionEndLog log;
  Qovra::IQOVRAReal* real = nullptr;
  Qovra::IQOVRAPlayback* playback = nullptr;
  Qovra::IQOVRATalk* talk = nullptr;
};

// The server ends one live stream and one talk by their session numbers;
// the library ends each, gives its session back and tells the host.
TEST_F(MediaEndsTest, SessionExceptionsEndTheSessionTheyNameAndTellTheHost) {
  HostMedia liveHost;
  int32_t live = 0;
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &liveHost, &live));
  HostMedia talkHost;
  const int32_t talkId = StartTalk(&talkHost);
  ASSERT_TRUE(media.WaitFor([&] { return media.PlayingStreams() == 2; }, kTimeoutMs));
  // A number that names no session changes nothing.
  ASSERT_EQ(1, cms.PushVideoSessionException(SessionOf("live").session + 1000));
  ASSERT_EQ(1, cms.PushVideoSessionException(SessionOf("live").session));
  const SessionEnd video = EndOf(Qovra::kCmdVideoExpction, live);
  ASSERT_EQ(video.cmd, Qovra::kCmdVideoExpction);
  EXPECT_EQ(video.type, 1);
  EXPECT_EQ(video.camera, kCamera);
  ASSERT_TRUE(media.WaitFor([&] { return media.Streams() == 1; }, kTimeoutMs));
  EXPECT_TRUE(cms.WaitFor([&] { return SessionOf("live").stopped; }, kTimeoutMs));
  EXPECT_FALSE(SessionOf("talk").stopped);

  ASSERT_EQ(1, cms.PushTalkSessionException(SessionOf("talk").session));
  const SessionEnd ended = EndOf(Qovra::kCmdTalkExpction, talkId);
  ASSERT_EQ(ended.cmd, Qovra::kCmdTalkExpction);
  EXPECT_EQ(ended.camera, kCamera);
  EXPECT_TRUE(media.WaitFor([&] { return media.Streams() == 0; }, kTimeoutMs));
  EXPECT_TRUE(AllStopped());
  // The notices come in the order of the pushes: by now a notice for the
  // number that named nothing would be here.
  SessionEnd stray;
  EXPECT_FALSE(log.WaitFor(
      [&](const SessionEnd& e) { return e.cmd == Qovra::kCmdVideoExpction && e.session != live; },
      &stray, 0));
}

// The server reports a failed media server: its live stream and its talk
// end, the playback on the storage server plays on; then the storage
// server's failure ends the playback.
TEST_F(MediaEndsTest, ServerExceptionsEndEveryStreamTheServerCarries) {
  media.SetPacketsPerRound(0);
  storage.SetPacketsPerRound(0);
  HostMedia liveHost;
  int32_t live = 0;
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &liveHost, &live));
  HostMedia talkHost;
  const int32_t talkId = StartTalk(&talkHost);
  HostMedia pbHost;
  const int32_t pb = StartPlaybackByTime(&pbHost);
  ASSERT_TRUE(media.WaitFor([&] { return media.PlayingStreams() == 2; }, kTimeoutMs));
  ASSERT_TRUE(storage.WaitFor([&] { return storage.PlayingStreams() == 1; }, kTimeoutMs));
  const std::string url = SessionOf("live").url;
  const std::string storageUrl = SessionOf("time").url;

  ASSERT_EQ(1, cms.PushMediaServerException(url));
  const SessionEnd video = EndOf(Qovra::kCmdVideoExpction, live);
  ASSERT_EQ(video.cmd, Qovra::kCmdVideoExpction);
  EXPECT_EQ(video.type, 0);
  EXPECT_EQ(video.camera, kCamera);
  EXPECT_EQ(video.text, url);
  const SessionEnd voice = EndOf(Qovra::kCmdTalkExpction, talkId);
  ASSERT_EQ(voice.cmd, Qovra::kCmdTalkExpction);
  EXPECT_EQ(voice.camera, kCamera);
  EXPECT_EQ(voice.text, url);
  ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, kTimeoutMs));
  EXPECT_EQ(storage.OpenConnections(), 1);

  ASSERT_EQ(1, cms.PushStorageServerException(storageUrl));
  const SessionEnd stored = EndOf(Qovra::kCmdSSExpction, pb);
  ASSERT_EQ(stored.cmd, Qovra::kCmdSSExpction);
  EXPECT_EQ(stored.camera, kRecordedCamera);
  EXPECT_EQ(stored.text, storageUrl);
  EXPECT_TRUE(storage.WaitFor([&] { return storage.OpenConnections() == 0; }, kTimeoutMs));
}

// A playback served by the media server that fails is not the failure's
// to end (the storage server's notice ends playbacks): its connection stays
// and it closes as any other.
TEST_F(MediaEndsTest, MediaServerExceptionLeavesAPlaybackOnTheSameServerPlaying) {
  media.SetPacketsPerRound(0);
  HostMedia liveHost;
  int32_t live = 0;
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &liveHost, &live));
  HostMedia pbHost;
  const QOVRATimeStreamInfo info = RecordedSpan();
  int32_t pb = 0;
  ASSERT_EQ(QOVRA_OK, QOVRA_GetRecordStreamByTime(handle, &pb, &info, OnMedia, &pbHost, kTimeoutMs));
  ASSERT_TRUE(media.WaitFor([&] { return media.PlayingStreams() == 2; }, kTimeoutMs));

  ASSERT_EQ(1, cms.PushMediaServerException(SessionOf("live").url));
  ASSERT_EQ(EndOf(Qovra::kCmdVideoExpction, live).cmd, Qovra::kCmdVideoExpction);
  ASSERT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 1; }, kTimeoutMs));
  // A request goes over the playback's own connection: its module is there.
  EXPECT_EQ(QOVRA_OK, QOVRA_PauseRecordStreamBySeq(handle, pb, kTimeoutMs));
  EXPECT_EQ(media.OpenConnections(), 1);
  EXPECT_FALSE(SessionOf("time").stopped);
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRecordStreamBySeq(handle, pb, kTimeoutMs));
  EXPECT_TRUE(media.WaitFor([&] { return media.OpenConnections() == 0; }, kTimeoutMs));
  EXPECT_TRUE(cms.WaitFor([&] { return SessionOf("time").stopped; }, kTimeoutMs));
}

TEST_F(MediaEndsTest, LostConnectionDuringAPlaybackEndsItAndTellsTheHost) {
  storage.SetPacketsPerRound(0);
  HostMedia host;
  const int32_t pb = StartPlaybackByTime(&host);
  ASSERT_TRUE(storage.WaitFor([&] { return storage.PlayingStreams() == 1; }, kTimeoutMs));
  storage.CloseConnections();
  const SessionEnd lost = EndOf(Qovra::kCmdVideoRtspDisconnect, pb);
  ASSERT_EQ(lost.cmd, Qovra::kCmdVideoRtspDisconnect);
  EXPECT_EQ(lost.type, 2);
  // The management server's session is given back.
  EXPECT_TRUE(AllStopped());
  // And the next playback plays.
  storage.SetPacketsPerRound(simplatform::SimMediaServer::kDefaultPacketsPerRound);
  HostMedia again;
  const int32_t next = StartPlaybackByTime(&again);
  ASSERT_TRUE(qovra_test::WaitUntil([&] { return again.Count() > 0; }));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRecordStreamBySeq(handle, next, kTimeoutMs));
}

// The management server answers the open after the host gave up on it:
// nothing opens on the media server, and the session the late answer
// granted is given back.
TEST_F(MediaRoadTest, LateManagementServerAnswerIsGivenBackUnopened) {
  simplatform::SimFaultRule late{simplatform::SimFault::kAnswerLate,
                                 simplatform::SimCmsMedia::kOpVideo, 1};
  late.delay_ms = 1500;
  cms.AddFault(late);
  HostMedia host;
  int32_t stream = 0;
  QOVRARealStreamInfo info{};
  std::snprintf(info.camera_id, sizeof(info.camera_id), "%s", kCamera);
  info.transport = 1;
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, QOVRA_GetRealStream(handle, &stream, &info, OnMedia, &host, 300));
  ASSERT_TRUE(cms.WaitFor([&] { return cms.MediaSessions().size() == 1; }, kTimeoutMs));
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(media.RtspCount("SETUP"), 0);
  EXPECT_EQ(host.Count(), 0u);
  // The next open works.
  ASSERT_EQ(QOVRA_OK, OpenLive(1, &host, &stream));
  EXPECT_EQ(QOVRA_OK, QOVRA_CloseRealStreamBySeq(handle, stream, kTimeoutMs));
}

}  // namespace
