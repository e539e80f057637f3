// RTP packets as the UDP read hands them on (read into a pooled packet, its
// header parsed, then the communication unit's packet entry), into a live
// session: delivered at once, or held in the reorder list that UDP streams
// use and released in order when it is full. Checks what the list promises:
// it never holds more than its depth, every accepted packet is either held
// or delivered exactly once, a packet that follows the tail by sequence
// joins at the tail, a full list delivers its head for each new packet, and
// closing the stream empties it.
//
// Input: the first byte's bit 0 chooses immediate delivery; then packets,
// each a 2-byte big-endian length (taken modulo the packet capacity + 1)
// followed by that many bytes (fewer at the end of the input).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>

#include "base/d_ref_obj.h"
#include "fuzz_check.h"
#include "modules/media/media_session.h"
#include "rtp/packet_pool.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_packet.h"

namespace {

using fuzz::Check;

constexpr int32_t kSessionId = 11;
constexpr int kUdpObjectId = 1;
constexpr size_t kLengthBytes = 2;

int32_t g_delivered = 0;

void QOVRA_CALL CountDelivery(int32_t sessionId, int32_t, const char*, int32_t, const uint8_t* data, int32_t len,
                              void*) {
  Check(sessionId == kSessionId);
  Check(len >= 0 && len <= CRTPPacket::kCapacity);
  Check(len == 0 || data != nullptr);
  ++g_delivered;
}

// a comes after b in the wrapping 16-bit sequence, without the ambiguous
// half-way distance.
bool FollowsClearly(uint16_t a, uint16_t b) {
  const auto distance = static_cast<uint16_t>(a - b);
  return distance != 0 && distance < 0x8000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  orb::DRef<Qovra::RealSession> live(new Qovra::RealSession(kSessionId));
  live->m_immediate = (data[0] & 1) != 0 ? 1 : 0;
  live->m_dataCallback = &CountDelivery;
  g_delivered = 0;
  int32_t accepted = 0;

  size_t at = 1;
  while (at + kLengthBytes <= size) {
    size_t len = (static_cast<size_t>(data[at]) << 8 | data[at + 1]) % (CRTPPacket::kCapacity + 1);
    at += kLengthBytes;
    if (len > size - at) len = size - at;
    const orb::DRef<CRTPPacket> packet = CPacketPool::GetRTPPacket();
    Check(packet != nullptr);
    std::memcpy(packet->Bytes(), data + at, len);
    at += len;
    if (packet->TakeReceived(static_cast<int32_t>(len)) != 0) continue;
    ++accepted;
    const std::deque<uint16_t> before = live->QueuedSequences();
    const int32_t deliveredBefore = g_delivered;
    live->GetUnit()->OnRTPPacket(kSessionId, kUdpObjectId, packet.Get());
    const uint16_t seq = packet->GetSequence();

    Check(live->GetQueuedCount() <= Qovra::RealSession::kReorderDepth);
    Check(g_delivered + static_cast<int32_t>(live->GetQueuedCount()) == accepted);
    if (live->m_immediate != 0) {
      Check(g_delivered == deliveredBefore + 1 && live->GetQueuedCount() == 0);
      continue;
    }
    // A full list gives up its head for the newcomer, else it only grows.
    const bool full = before.size() == Qovra::RealSession::kReorderDepth;
    Check(g_delivered == deliveredBefore + (full ? 1 : 0));
    const std::deque<uint16_t> after = live->QueuedSequences();
    std::deque<uint16_t> kept = before;
    if (full) kept.pop_front();
    if (!kept.empty() && FollowsClearly(seq, kept.back())) Check(after.back() == seq);
  }
  live->OnMediaClose(kSessionId);
  Check(live->GetQueuedCount() == 0);
  return 0;
}
