/*
 * Receives the payloads of an opened stream and hands them to the host. The session's RTP unit
 * calls OnMediaData, which takes m_lock, tests m_state and then delivers in the manner of the
 * session's kind: at once, through a reorder list, after priming a talk buffer, or as picture
 * parts. State, callback and user value share that lock, so a change made from another thread
 * falls between two deliveries. The host callback runs inside the lock and may change the state,
 * so code that goes on after a delivery tests it again.
 */
#include "modules/media/media_session.h"

#include "core/qovra_host_call.h"
#include "rtp/rtp_packet.h"

namespace Qovra {

namespace {
// Playing is 0, the value m_state starts with, so a new session delivers without a SetState call.
constexpr int32_t kStateClosing = 2;
constexpr int32_t kStatePlaying = 0;
// Added modulo 256, this turns signed samples into unsigned ones: -128 becomes 0, 0 becomes 128
// and 127 becomes 255.
constexpr uint8_t kAudioShift = 128;  // 8-bit audio of type 0 arrives signed

// Whether a comes after b in a counter that wraps (RTP sequence numbers and
// timestamps): 0 follows 65535, as 1 follows 0.
bool SeqAfter(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0; }
// The difference is taken modulo 2^32 and read as signed: 5 against 4294967290 gives 11, so 5
// comes after.
bool TimestampAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }
}  // namespace

MediaSession::MediaSession(int32_t sessionId, int32_t mediaType)
    : m_mediaType(mediaType), m_sessionId(sessionId), m_unit(new CRTPCommUnit(sessionId, this)) {}

MediaSession::~MediaSession() = default;

// From another thread this returns only when a running delivery has ended, so after marking the
// session closing the caller knows that no further delivery will begin.
void MediaSession::SetState(int32_t state) {
  orb::DScopedLock lock(m_lock);
  m_state = state;
}

// Both change under one lock, so a delivery cannot pair a new callback with the old user value.
void MediaSession::SetDataCallback(QOVRAMediaDataCallback callback, void* user) {
  orb::DScopedLock lock(m_lock);
  m_dataCallback = callback;
  m_user = user;
}

// The first-data event comes once, the empty-data event at each zero length: lengths 0, 160, 0
// raise empty, first, empty. The first-data flag is set even when there is no listener.
void MediaSession::RaiseEvents(const uint8_t* data, int32_t len, bool withEmpty) {
  if (!m_firstData && data != nullptr && len > 0) {
    if (m_listener != nullptr) m_listener->OnMediaSessEvent(kMediaSessFirstData, this);
    m_firstData = true;
  } else if (withEmpty && len == 0) {
    if (m_listener != nullptr) m_listener->OnMediaSessEvent(kMediaSessEmptyData, this);
  }
}

void MediaSession::Deliver(const uint8_t* data, int32_t len) {
  if (m_dataCallback == nullptr) return;
  const HostCallScope inside(m_listener);
  m_dataCallback(m_sessionId, m_mediaType, m_cameraId, m_streamType, data, len, m_user);
}

int32_t MediaSession::OnMediaData(int32_t, const uint8_t* data, int32_t len, CRTPPacket*) {
  orb::DScopedLock lock(m_lock);
  if (m_state == kStateClosing) return 0;
  RaiseEvents(data, len, true);
  Deliver(data, len);
  return 0;
}

RealSession::RealSession(int32_t sessionId) : MediaSession(sessionId, 1) { m_streamType = 1; }

// Every transport ends here, so the pooled packets always go back.
RealSession::~RealSession() { ReleaseList(); }

void RealSession::ReleaseList() {
  orb::DScopedLock lock(m_lock);
  m_reorder.clear();
}

int32_t RealSession::OnMediaClose(int32_t) {
  ReleaseList();
  return 0;
}

// With m_immediate at 0, packets wait in m_reorder and the events mark arrival, not delivery. Data
// without a packet cannot be ordered, having no sequence number, and is delivered at once.
int32_t RealSession::OnMediaData(int32_t, const uint8_t* data, int32_t len, CRTPPacket* packet) {
  orb::DScopedLock lock(m_lock);
  if (m_state == kStateClosing) return 0;
  RaiseEvents(data, len, true);
  if (m_immediate != 0 || packet == nullptr) {
    Deliver(data, len);
    return 0;
  }
  // Nothing leaves the list until it is full; then each arrival pushes out one packet. With 1 to
  // 200 held, 201 delivers 1 and leaves 2 to 201.
  if (m_reorder.size() >= kReorderDepth) {
    // The head leaves the list before its delivery and is held by this reference, so its payload
    // stays valid even if the callback causes the list to be emptied.
    PacketRef head = std::move(m_reorder.front());
    m_reorder.pop_front();
    int32_t headLen = 0;
    const uint8_t* headData = head->GetPayload(&headLen);
    Deliver(headData, headLen);
  }
  // A callback that closed the stream ended the delivery.
  if (m_state == kStateClosing) return 0;
  InsertPacketLocked(packet);
  return 0;
}

void RealSession::InsertPacket(CRTPPacket* packet) {
  orb::DScopedLock lock(m_lock);
  InsertPacketLocked(packet);
}

// Packets mostly arrive in order, so the search from the tail usually ends at once. With 10, 11,
// 13 held, 12 passes 13 and goes in behind 11. A duplicate is kept: it lands just before its twin.
void RealSession::InsertPacketLocked(CRTPPacket* packet) {
  PacketRef held(packet);
  const uint16_t seq = packet->GetSequence();
  const uint32_t ts = packet->GetTimestamp();
  if (m_reorder.empty()) {
    m_reorder.push_back(std::move(held));
    return;
  }
  // From the tail towards the head. Both counters wrap: a frame whose
  // packets run from 65534 over to 1 keeps that order.
  for (size_t i = m_reorder.size() - 1; i > 0; --i) {
    const CRTPPacket* queued = m_reorder[i].Get();
    // Either counter is enough: sequence 20 with timestamp 12600 goes behind sequence 500 with
    // timestamp 9000.
    if (SeqAfter(seq, queued->GetSequence()) || TimestampAfter(ts, queued->GetTimestamp())) {
      m_reorder.insert(m_reorder.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(held));
      return;
    }
  }
  // The loop stops short of index 0, so the head is compared here, by sequence alone. With one
  // packet held this is the only test.
  if (SeqAfter(seq, m_reorder.front()->GetSequence())) {
    m_reorder.insert(m_reorder.begin() + 1, std::move(held));
  } else {
    m_reorder.push_front(std::move(held));
  }
}

std::deque<uint16_t> RealSession::QueuedSequences() const {
  orb::DScopedLock lock(m_lock);
  std::deque<uint16_t> out;
  for (const PacketRef& p : m_reorder) out.push_back(p->GetSequence());
  return out;
}

// Priming holds back the first audio until kPrimeBytes are there, once per session. With payloads
// of 160 bytes, eight calls fill 1280 bytes and the ninth delivers those, then its own 160.
// Payloads arriving while paused are dropped, not buffered.
int32_t TalkSession::OnMediaData(int32_t, const uint8_t* data, int32_t len, CRTPPacket*) {
  orb::DScopedLock lock(m_lock);
  if (m_state != kStatePlaying || data == nullptr || len < 0) return 0;
  RaiseEvents(data, len, false);
  uint8_t* bytes = const_cast<uint8_t*>(data);
  if (m_priming && m_buffered < kPrimeBytes) {
    for (int32_t i = 0; i < len && m_buffered < kPrimeBufferSize; ++i) m_buffer[m_buffered++] = data[i];
    return 0;
  }
  if (m_audioType == 0) {
    for (int32_t i = 0; m_priming && i < m_buffered; ++i) m_buffer[i] = static_cast<uint8_t>(m_buffer[i] + kAudioShift);
    for (int32_t i = 0; i < len; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + kAudioShift);
  }
  if (m_dataCallback == nullptr) return 0;
  if (m_priming) {
    // The primed bytes first, then this call's own: no audio is lost.
    m_priming = false;
    const int32_t primed = m_buffered;
    m_buffered = 0;
    Deliver(m_buffer, primed);
    // The callback may have paused or closed the talk while it took the primed bytes; this call's
    // payload is then not delivered.
    if (m_state != kStatePlaying) return 0;
  }
  Deliver(data, len);
  return 0;
}

int32_t BayPicSession::PictureKindOf(uint8_t payloadType, bool marker) {
  if (payloadType == kPayloadPictureHead) return kKindHead;
  if (payloadType == kPayloadPictureData) return marker ? kKindDataLast : kKindData;
  return -1;
}

// The kind comes from the packet's header, so data without a packet is dropped. Picture parts
// raise neither the first-data nor the empty-data event.
int32_t BayPicSession::OnMediaData(int32_t, const uint8_t* data, int32_t len, CRTPPacket* packet) {
  if (packet == nullptr) return 0;
  const int32_t kind = PictureKindOf(packet->GetPayloadType(), packet->GetMarker());
  if (kind < 0) return 0;
  // Under the lock with the state tested, as every delivery: once the stop
  // has marked the session, the host's user value may be gone.
  orb::DScopedLock lock(m_lock);
  if (m_state == kStateClosing || m_picCallback == nullptr) return 0;
  m_picCallback(m_sessionId, m_cameraId, reinterpret_cast<const char*>(data), len, m_user, kind);
  return 0;
}

int32_t BayPicSession::OnMediaClose(int32_t) {
  orb::DScopedLock lock(m_lock);
  // A closing session is already being stopped, so the end of its connection is not reported.
  if (m_state != kStateClosing && m_listener != nullptr) {
    m_listener->OnMediaSessEvent(kMediaSessRtpClosed, this);
  }
  return 0;
}

}  // namespace Qovra
