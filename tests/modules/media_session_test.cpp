/*
 * Drives media sessions directly through OnMediaData, SetState and OnMediaClose, then compares
 * what reached the host callback and the event listener. Make and MakePicture wire a session to
 * recorders by raw pointer, so the recorders have to outlive the session; tests declare them first
 * or keep them in the fixture. Packets come from one shared pool, whose free count shows whether a
 * session gave its packets back. Calls run on the test thread, so the recorders need no lock. In
 * these tests state 0 is running, 1 paused and 2 closed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/d_field_text.h"
#include "core/qovra_cb_message.h"
#include "modules/media/media_session.h"
#include "rtp/packet_pool.h"
#include "rtp/rtp_packet.h"

namespace {

using Qovra::MediaSession;
using Qovra::RealSession;
using Qovra::TalkSession;

struct Delivery {
  int32_t id;
  int32_t mediaType;
  std::string camera;
  int32_t streamType;
  std::string bytes;
};

// Target of the user pointer given to Record. An empty onData means that the callback does nothing
// beyond recording.
struct Host {
  std::vector<Delivery> got;
  std::function<void()> onData;
};

void QOVRA_CALL Record(int32_t id, int32_t mediaType, const char* camera, int32_t streamType, const uint8_t* data,
                       int32_t len, void* user) {
  auto* host = static_cast<Host*>(user);
  // The bytes are copied with their length, since the data pointer is good for this call at most
  // and the payload may hold zero bytes. An empty delivery becomes an empty string.
  host->got.push_back({id, mediaType, camera, streamType,
                       std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(len))});
  // Runs after the delivery is stored, so a hook that closes the session still leaves this
  // delivery counted.
  if (host->onData) host->onData();
}

// Keeps event codes in arrival order; the session pointer is ignored because each test listens to
// one session at a time.
struct Events : Qovra::IMediaSessListener {
  std::vector<int32_t> seen;
  int32_t OnMediaSessEvent(int32_t event, MediaSession*) override {
    seen.push_back(event);
    return 0;
  }
};

// Works for the session types that deliver through m_dataCallback. It leaves m_immediate and
// m_audioType at their defaults, so tests set them afterwards when the mode matters.
template <class S>
orb::DRef<S> Make(Host* host, Events* events, int32_t id = 7) {
  orb::DRef<S> s(new S(id));
  s->m_dataCallback = &Record;
  s->m_user = host;
  s->m_listener = events;
  orb::DFieldCopy(s->m_cameraId, "cam$1");
  return s;
}

orb::DRef<CRTPPacket> Packet(uint16_t seq, uint32_t ts) {
  orb::DRef<CRTPPacket> p = CPacketPool::GetRTPPacket();
  // 0x80 is RTP version 2 with no padding, extension or contributing sources, so the payload
  // follows the fixed header. The timestamp goes at byte offset 4 of that header.
  p->Bytes()[0] = 0x80;
  p->SetSequence(seq);
  p->Set<uint32_t>(4, ts);
  // The payload names its sequence number, such as p10 for 10, so a delivery can be matched to its
  // packet.
  const std::string payload = "p" + std::to_string(seq);
  p->SetPayload(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()));
  return p;
}

// Feeds the packet as a receive thread does, then drops the caller's hold.
void Feed(RealSession* s, uint16_t seq, uint32_t ts) {
  const orb::DRef<CRTPPacket> p = Packet(seq, ts);
  int32_t len = 0;
  const uint8_t* data = p->GetPayload(&len);
  // The packet goes along with the payload pointer because a session that queues it must keep it
  // alive after p is released here.
  s->OnMediaData(s->m_sessionId, data, len, p.Get());
}

TEST(MediaSession, FirstDataOnceEmptyDataEachTimeAndClosingStopsEverything) {
  Host host;
  Events events;
  orb::DRef<MediaSession> s = Make<Qovra::PlaybackSession>(&host, &events);
  const uint8_t bytes[] = {'a', 'b'};
  s->OnMediaData(7, bytes, 2, nullptr);
  s->OnMediaData(7, bytes, 2, nullptr);
  s->OnMediaData(7, bytes, 0, nullptr);
  s->OnMediaData(7, bytes, 0, nullptr);
  // Event 0 comes with the first data and event 1 with each empty delivery. The calls ab, ab,
  // empty, empty therefore give 0, 1, 1, while the host hears all four.
  EXPECT_EQ(events.seen, (std::vector<int32_t>{0, 1, 1}));
  ASSERT_EQ(host.got.size(), 4u);
  EXPECT_EQ(host.got[0].id, 7);
  EXPECT_EQ(host.got[0].mediaType, 2);
  EXPECT_EQ(host.got[0].camera, "cam$1");
  EXPECT_EQ(host.got[0].bytes, "ab");
  EXPECT_EQ(host.got[3].bytes, "");
  s->SetState(1);
  s->OnMediaData(7, bytes, 2, nullptr);
  EXPECT_EQ(host.got.size(), 5u) << "a paused playback still delivers";
  // After closing, neither data nor an empty delivery gets through: the host stays at five calls
  // and the listener at three events.
  s->SetState(2);
  s->OnMediaData(7, bytes, 2, nullptr);
  s->OnMediaData(7, bytes, 0, nullptr);
  EXPECT_EQ(host.got.size(), 5u);
  EXPECT_EQ(events.seen.size(), 3u);
}

class Reorder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pool is shared between tests, so it is purged before the free count is noted; otherwise
    // leftovers could serve new packets and spoil the difference measured later.
    CPacketPool::RtpPool().Purge();
    m_freeBefore = CPacketPool::RtpPool().FreeCount();
  }
  CPacketPoolUser m_user;
  int32_t m_freeBefore = 0;
  Host m_host;
  Events m_events;
};

TEST_F(Reorder, HoldsTwoHundredInOrderAndDeliversTheHeadOnTheNext) {
  orb::DRef<RealSession> s = Make<RealSession>(&m_host, &m_events);
  // Zero turns on the reorder list; without this line the session hands packets over as they
  // arrive.
  s->m_immediate = 0;
  Feed(s.Get(), 10, 100);
  Feed(s.Get(), 12, 100);
  Feed(s.Get(), 11, 100);
  EXPECT_EQ(s->QueuedSequences(), (std::deque<uint16_t>{10, 11, 12}));
  // Sequences 13 to 209 are 197 packets. With the three already held they fill the list to 200,
  // and nothing has been delivered yet.
  for (uint16_t seq = 13; seq < 210; ++seq) Feed(s.Get(), seq, 100);
  EXPECT_EQ(s->GetQueuedCount(), 200u);
  EXPECT_TRUE(m_host.got.empty());
  // The 201st packet pushes out the head, sequence 10, so the list stays at 200.
  Feed(s.Get(), 210, 100);
  ASSERT_EQ(m_host.got.size(), 1u);
  EXPECT_EQ(m_host.got[0].bytes, "p10");
  EXPECT_EQ(s->GetQueuedCount(), 200u);
  // The session goes with its list: every packet is back in the pool.
  s = nullptr;
  // Sequences 10 to 210 make 201 packets: one was released after its delivery and 200 went with
  // the session.
  EXPECT_EQ(CPacketPool::RtpPool().FreeCount(), m_freeBefore + 201);
}

TEST_F(Reorder, TimestampsPlaceAPacketAndTheHeadTakesWhatIsNotAboveAnything) {
  struct Case {
    std::vector<std::pair<uint16_t, uint32_t>> arrivals;
    std::deque<uint16_t> held;
  };
  // Timestamps decide first, sequence numbers within equal timestamps. Packet 6 at 1000 joins 5
  // ahead of 9, while packet 2 at 5000 goes last despite its low number. Both comparisons survive
  // wrapping: at one timestamp 65535 stands before 0, and timestamp 200 is 496 ticks after
  // 4294967000, so 42 stays behind 41.
  const Case cases[] = {
      {{{5, 1000}, {9, 4000}, {6, 1000}}, {5, 6, 9}},
      {{{5, 1000}, {9, 4000}, {3, 500}}, {3, 5, 9}},
      {{{5, 1000}, {9, 4000}, {2, 5000}}, {5, 9, 2}},
      // Sequence numbers wrap inside a frame (one timestamp), in order and
      // out of it; the timestamp wraps too.
      {{{65534, 7000}, {65535, 7000}, {0, 7000}, {1, 7000}}, {65534, 65535, 0, 1}},
      {{{65535, 7000}, {1, 7000}, {0, 7000}}, {65535, 0, 1}},
      {{{0, 7000}, {65535, 7000}}, {65535, 0}},
      {{{40, 4294967000u}, {42, 200}, {41, 4294967000u}}, {40, 41, 42}},
  };
  for (const Case& c : cases) {
    // A new session for each case, so the held list starts empty.
    orb::DRef<RealSession> s = Make<RealSession>(&m_host, &m_events);
    s->m_immediate = 0;
    for (const auto& a : c.arrivals) Feed(s.Get(), a.first, a.second);
    EXPECT_EQ(s->QueuedSequences(), c.held);
  }
}

TEST_F(Reorder, ImmediateModeDeliversInArrivalOrderAndCloseDropsTheList) {
  orb::DRef<RealSession> s = Make<RealSession>(&m_host, &m_events);
  Feed(s.Get(), 3, 1);
  Feed(s.Get(), 1, 1);
  ASSERT_EQ(m_host.got.size(), 2u);
  EXPECT_EQ(m_host.got[0].bytes, "p3");
  EXPECT_EQ(m_host.got[1].bytes, "p1");
  EXPECT_EQ(m_host.got[0].streamType, 1);
  // The mode can change on a live session. Packet 4 is now queued, and the close drops it instead
  // of delivering it, which is why the host count stays at 2.
  s->m_immediate = 0;
  Feed(s.Get(), 4, 1);
  s->OnMediaClose(7);
  EXPECT_EQ(s->GetQueuedCount(), 0u);
  EXPECT_EQ(m_host.got.size(), 2u);
}

TEST(TalkSessionDelivery, PrimesThenDeliversTheBufferAndThisCallsBytes) {
  Host host;
  Events events;
  orb::DRef<TalkSession> s = Make<TalkSession>(&host, &events);
  s->m_audioType = 1;
  std::string chunk(500, 'x');
  auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
  // The first 1500 bytes are only buffered: even the third call, with 1000 bytes already held,
  // delivers nothing.
  for (int i = 0; i < 3; ++i) s->OnMediaData(7, bytes, 500, nullptr);
  EXPECT_TRUE(host.got.empty());
  s->OnMediaData(7, bytes, 500, nullptr);
  ASSERT_EQ(host.got.size(), 2u);
  // The fourth call flushes the 1500 buffered bytes first and then passes its own 500 separately,
  // so the audio stays in order. Later calls deliver once each.
  EXPECT_EQ(host.got[0].bytes.size(), 1500u);
  EXPECT_EQ(host.got[1].bytes.size(), 500u);
  s->OnMediaData(7, bytes, 500, nullptr);
  EXPECT_EQ(host.got.size(), 3u);
  EXPECT_EQ(events.seen, std::vector<int32_t>{0});
}

TEST(TalkSessionDelivery, AudioTypeZeroShiftsEveryByteAndAPauseNeitherDeliversNorBuffers) {
  Host host;
  Events events;
  orb::DRef<TalkSession> s = Make<TalkSession>(&host, &events);
  s->m_audioType = 0;
  std::string big(3500, '\x01');
  // Had the paused bytes been buffered, the next call would find the buffer primed and deliver.
  // The empty host list after it shows that they were dropped.
  s->SetState(1);
  s->OnMediaData(7, reinterpret_cast<uint8_t*>(&big[0]), 3500, nullptr);
  s->SetState(0);
  s->OnMediaData(7, reinterpret_cast<uint8_t*>(&big[0]), 3500, nullptr);
  EXPECT_TRUE(host.got.empty());
  // Audio type 0 flips the top bit of each byte: 0x00 becomes 0x80, 0x7F becomes 0xFF, 0x80
  // becomes 0x00 and 0xFF becomes 0x7F. The buffered 0x01 bytes likewise come out as 0x81.
  uint8_t shifted[] = {0x00, 0x7F, 0x80, 0xFF};
  s->OnMediaData(7, shifted, 4, nullptr);
  ASSERT_EQ(host.got.size(), 2u);
  EXPECT_EQ(host.got[0].bytes, std::string(3000, '\x81')) << "a priming call keeps 3000 bytes at most";
  EXPECT_EQ(host.got[1].bytes, std::string("\x80\xFF\x00\x7F", 4));
}

TEST(TalkSessionDelivery, AudioTypeOnePassesBytesUnchanged) {
  Host host;
  Events events;
  orb::DRef<TalkSession> s = Make<TalkSession>(&host, &events);
  s->m_audioType = 1;
  // 1200 bytes in one call are enough to prime, so the next call delivers the buffer and then its
  // own bytes.
  std::string prime(1200, '\x02');
  s->OnMediaData(7, reinterpret_cast<uint8_t*>(&prime[0]), 1200, nullptr);
  uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF};
  s->OnMediaData(7, bytes, 4, nullptr);
  ASSERT_EQ(host.got.size(), 2u);
  // The length is given because the expected text starts with a zero byte, which would otherwise
  // end it.
  EXPECT_EQ(host.got[1].bytes, std::string("\x00\x7F\x80\xFF", 4));
}

TEST(MediaSessionLock, HostCallbackPausesAndClosesItsOwnStreamWithoutDeadlock) {
  Host host;
  Events events;
  orb::DRef<RealSession> s = Make<RealSession>(&host, &events);
  // The hook re-enters the session on the thread that is inside OnMediaData. A plain mutex held
  // across the host callback would hang here.
  host.onData = [&] {
    s->SetState(1);
    s->SetState(2);
  };
  const uint8_t bytes[] = {1};
  s->OnMediaData(7, bytes, 1, nullptr);
  s->OnMediaData(7, bytes, 1, nullptr);
  // The first delivery closed the stream, so the second call adds nothing.
  EXPECT_EQ(host.got.size(), 1u);
  EXPECT_EQ(s->GetState(), 2);
}

}  // namespace

// ---- checkpoint pictures ----

struct PicHost {
  struct Part {
    int32_t id;
    std::string camera;
    std::string bytes;
    int32_t kind;
  };
  std::vector<Part> got;
};

// Picture callbacks have their own signature, with the kind last and no media or stream type, so
// they need a recorder separate from Record.
void QOVRA_CALL RecordPicture(int32_t id, const char* camera, const char* data, int32_t len, void* user,
                              int32_t kind) {
  static_cast<PicHost*>(user)->got.push_back(
      {id, camera, std::string(data, static_cast<size_t>(len)), kind});
}

orb::DRef<Qovra::BayPicSession> MakePicture(PicHost* host, Events* events) {
  orb::DRef<Qovra::BayPicSession> s(new Qovra::BayPicSession(9));
  // Pictures leave through m_picCallback; m_dataCallback is not set here.
  s->m_picCallback = &RecordPicture;
  s->m_user = host;
  s->m_listener = events;
  orb::DFieldCopy(s->m_cameraId, "bay$1$0$2");
  return s;
}

void FeedPicture(Qovra::BayPicSession* s, uint8_t payloadType, bool marker, const std::string& payload) {
  const orb::DRef<CRTPPacket> p = CPacketPool::GetRTPPacket();
  // Marker and payload type reach the session through the packet alone, as the OnMediaData
  // arguments carry neither.
  p->SetMarkerAndType(marker, payloadType);
  p->SetPayload(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()));
  int32_t len = 0;
  const uint8_t* data = p->GetPayload(&len);
  s->OnMediaData(s->m_sessionId, data, len, p.Get());
}

TEST(BayPicSession, DeliversPictureKindsByPayloadTypeAndMarker) {
  PicHost host;
  Events events;
  orb::DRef<Qovra::BayPicSession> s = MakePicture(&host, &events);
  EXPECT_EQ(4, s->m_mediaType);
  // Payload type 13 gives kind 0 whatever the marker. Type 26 gives kind 1, or 2 when the marker
  // is set. Types 96 and 0 are dropped.
  struct Case {
    uint8_t payloadType;
    bool marker;
    int32_t kind;  // -1: not delivered
  } const cases[] = {
      {13, false, 0}, {13, true, 0}, {26, false, 1}, {26, true, 2}, {96, false, -1}, {96, true, -1}, {0, false, -1},
  };
  for (const Case& c : cases) {
    // One session serves all cases, so the record is cleared to leave just the current case's
    // delivery.
    host.got.clear();
    FeedPicture(s.Get(), c.payloadType, c.marker, "jpeg");
    if (c.kind < 0) {
      EXPECT_TRUE(host.got.empty()) << int(c.payloadType);
      continue;
    }
    ASSERT_EQ(1u, host.got.size()) << int(c.payloadType);
    EXPECT_EQ(9, host.got[0].id);
    EXPECT_EQ("bay$1$0$2", host.got[0].camera);
    EXPECT_EQ("jpeg", host.got[0].bytes);
    EXPECT_EQ(c.kind, host.got[0].kind) << int(c.payloadType) << " marker " << c.marker;
  }
  // Pictures raise no first-data event; only the end is reported.
  EXPECT_TRUE(events.seen.empty());
}

TEST(BayPicSession, EndOfStreamIsReportedAndClosingStopsEverything) {
  PicHost host;
  Events events;
  orb::DRef<Qovra::BayPicSession> s = MakePicture(&host, &events);
  s->OnMediaClose(9);
  EXPECT_EQ(std::vector<int32_t>{Qovra::kMediaSessRtpClosed}, events.seen);

  // Once closed, a late picture is dropped and a second end of stream is not reported, so the one
  // event from before remains.
  s->SetState(2);
  FeedPicture(s.Get(), 26, true, "late");
  s->OnMediaClose(9);
  EXPECT_TRUE(host.got.empty());
  EXPECT_EQ(1u, events.seen.size());

  // A session without a picture callback delivers nothing.
  orb::DRef<Qovra::BayPicSession> bare(new Qovra::BayPicSession(3));
  // This session has no listener or user value either. Nothing is asserted afterwards: the check
  // is that the call returns.
  FeedPicture(bare.Get(), 13, false, "x");
}
