/*
 * Builds outgoing RTCP packets and holds received ones in the same fixed area. A sender starts
 * with Reset, writes the fixed words, then appends blocks or chunks one at a time; GrowTo keeps
 * the count and the length field in step with what was appended. A received packet goes in through
 * Fill instead, which also records the byte count for Length(). The type byte decides which
 * writers accept the packet.
 */
#include "rtp/rtcp_packet.h"

#include <cstring>

#include "rtp/packet_pool.h"

namespace {

constexpr RtcpTypeRow kRtcpTypes[] = {
#define RTCP_PT_ROW(name, type, ssrc, info, blocks) {#name, type, ssrc, info, blocks},
    RTCP_PT_MAP(RTCP_PT_ROW)
#undef RTCP_PT_ROW
};

}  // namespace

const RtcpTypeRow* FindRtcpType(uint8_t type) {
  for (const RtcpTypeRow& row : kRtcpTypes) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

CRTCPPacket::CRTCPPacket(CPacketPool* pool) : CRTPPacketBase(m_buffer, kCapacity), m_pool(pool) {}

CRTCPPacket* CRTCPPacket::CreateUnpooled(uint8_t type) {
  auto* packet = new CRTCPPacket(nullptr);
  packet->Reset(type);
  return packet;
}

int CRTCPPacket::Release() {
  const int left = DecrementAndCheck();
  if (left > 0) return left;
  if (left < 0) return 0;
  // The pool may hand the packet to another thread at once, so nothing of it is touched after Put.
  if (m_pool != nullptr) {
    m_pool->Put(this);
  } else {
    delete this;
  }
  return 0;
}

void CRTCPPacket::Reset(uint8_t type) {
  std::memset(m_buffer, 0, sizeof m_buffer);
  m_buffer[0] = 0x80;
  m_buffer[1] = type;
  m_length = 0;
}

int32_t CRTCPPacket::Fill(const uint8_t* data, int32_t len) {
  // A negative len counts as 0. Bytes behind n keep what an earlier user left, so readers have to
  // stay within Length().
  const int32_t n = len < 0 ? 0 : (len > kCapacity ? kCapacity : len);
  if (n > 0) std::memcpy(m_buffer, data, static_cast<size_t>(n));
  m_length = n;
  return n;
}

void CRTCPPacket::SetSSRC(uint32_t ssrc) {
  const RtcpTypeRow* row = FindRtcpType(GetType());
  if (row == nullptr || !row->hasSSRC) return;
  Set<uint32_t>(4, ssrc);
  // An absolute value, not an increase: called after blocks were added, it would cut the declared
  // length back to 8 bytes. The same holds for the 6 in SetSenderInfo, which declares 28 bytes.
  Set<uint16_t>(2, 1);
}

int32_t CRTCPPacket::SetSenderInfo(uint32_t ntpSec, uint32_t ntpFrac, uint32_t rtpTs, uint32_t packets,
                                   uint32_t octets) {
  const RtcpTypeRow* row = FindRtcpType(GetType());
  if (row == nullptr || !row->takesSenderInfo) return -1;
  Set<uint32_t>(8, ntpSec);
  Set<uint32_t>(12, ntpFrac);
  Set<uint32_t>(16, rtpTs);
  Set<uint32_t>(20, packets);
  Set<uint32_t>(24, octets);
  Set<uint16_t>(2, 6);
  return 0;
}

void CRTCPPacket::GrowTo(int32_t end) {
  m_buffer[0] = static_cast<uint8_t>((m_buffer[0] & 0xE0) | ((GetCount() + 1) & 0x1F));
  // Rounds up to whole words: an RR with one block ends at byte 32, which gives 7.
  Set<uint16_t>(2, static_cast<uint16_t>((end + 3) / 4 - 1));
}

int32_t CRTCPPacket::AddReportBlock(const RtcpReportBlock& block, int32_t count) {
  if (count > kMaxCount) return -2;
  if (count != GetCount() + 1) return -3;
  const RtcpTypeRow* row = FindRtcpType(GetType());
  if (row == nullptr || row->firstBlockOffset == 0) return -1;
  constexpr int32_t kBlockLength = 24;
  const int32_t at = row->firstBlockOffset + kBlockLength * (count - 1);
  // The area runs out long before a count of 31: an SR takes 7 blocks (28 + 168 = 196), an RR 8 (8
  // + 192 = 200).
  if (at + kBlockLength > kCapacity) return -2;
  Set<uint32_t>(at, block.ssrc);
  m_buffer[at + 4] = static_cast<uint8_t>(block.lost & 0xFF);
  RtpWrite24(m_buffer + at + 5, block.lost >> 8);
  Set<uint32_t>(at + 8, block.highestSeq);
  Set<uint32_t>(at + 12, block.jitter);
  Set<uint32_t>(at + 16, block.lastSR);
  Set<uint32_t>(at + 20, block.delaySinceLastSR);
  GrowTo(at + kBlockLength);
  return 0;
}

int32_t CRTCPPacket::AddSdesChunk(const RtcpSdesChunk& chunk, int32_t count) {
  if (count > kMaxCount) return -2;
  if (count != GetCount() + 1) return -3;
  if (GetType() != kRtcpSDES) return -1;
  int32_t length = chunk.itemLength > kMaxSdesItemLength ? kMaxSdesItemLength : chunk.itemLength;
  // Makes 6 + length a multiple of 4: 5 becomes 6 (12 bytes), 62 becomes 66 (72 bytes, a full
  // stride).
  length = length + 4 - ((length + 2) % 4);
  const int32_t at = 4 + kChunkStride * (count - 1);
  const int32_t end = at + 6 + length;
  if (end > kCapacity) return -2;
  Set<uint32_t>(at, chunk.ssrc);
  m_buffer[at + 4] = chunk.itemType;
  m_buffer[at + 5] = static_cast<uint8_t>(length);
  // Only the given text is copied; the padding behind it is zeros.
  const int32_t given = chunk.itemLength < length ? chunk.itemLength : length;
  std::memcpy(m_buffer + at + 6, chunk.text, static_cast<size_t>(given));
  std::memset(m_buffer + at + 6 + given, 0, static_cast<size_t>(length - given));
  GrowTo(end);
  return 0;
}
