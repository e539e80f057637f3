// RTCP data in a 200-byte area: received packets of a compound datagram, and
// the receiver reports and source descriptions this library sends (RFC 3550
// layouts, network byte order). Byte 0 bits 0-4 hold the report or source
// count, byte 1 the packet type, bytes 2-3 the length in words minus one.
#pragma once

#include <cstdint>

#include "rtp/rtp_packet_base.h"

class CPacketPool;

// The RTCP packet types, declared once: X(name, type, SSRC at bytes 4-7,
// takes sender info, offset of the first report block or 0 for none).
#define RTCP_PT_MAP(X)            \
  X(SR, 200, true, true, 28)      \
  X(RR, 201, true, true, 8)       \
  X(SDES, 202, false, false, 0)   \
  X(BYE, 203, true, false, 0)     \
  X(APP, 204, true, false, 0)

enum RtcpPacketType : uint8_t {
#define RTCP_PT_ENUM(name, type, ssrc, info, blocks) kRtcp##name = type,
  RTCP_PT_MAP(RTCP_PT_ENUM)
#undef RTCP_PT_ENUM
};

struct RtcpTypeRow {
  const char* name;
  uint8_t type;
  bool hasSSRC;
  bool takesSenderInfo;
  int32_t firstBlockOffset;
};
// The row of a type; null for one outside the table.
const RtcpTypeRow* FindRtcpType(uint8_t type);

// A report block as the writer takes it: six words in host order.
struct RtcpReportBlock {
  uint32_t ssrc;
  uint32_t lost;  // fraction lost in the low 8 bits, cumulative lost above
  uint32_t highestSeq;
  uint32_t jitter;
  uint32_t lastSR;
  uint32_t delaySinceLastSR;
};

// An SDES chunk with one item.
struct RtcpSdesChunk {
  static constexpr int32_t kTextSize = 66;
  uint32_t ssrc;
  uint8_t itemType;
  uint8_t itemLength;
  uint8_t text[kTextSize];  // zero-filled behind the text
};

class CRTCPPacket : public CRTPPacketBase {
 public:
  static constexpr int32_t kCapacity = 200;
  static constexpr int32_t kChunkStride = 72;
  static constexpr int32_t kMaxCount = 31;
  // Item lengths above this are cut, so a padded chunk stays in its slot.
  static constexpr int32_t kMaxSdesItemLength = 62;

  // Outside any pool, zeroed, version 2, of the given type.
  static CRTCPPacket* CreateUnpooled(uint8_t type);

  // Any thread. At count 0 a pooled packet goes back to its pool as it is
  // (a receiver overwrites it); other packets are deleted.
  int Release() override;

  // Zeroes the area and starts a packet of type (byte 0 0x80: version 2).
  // Every writer starts here, so no old bytes of a reused packet remain.
  void Reset(uint8_t type);
  // Copies up to 200 of len received bytes; the held count becomes Length().
  int32_t Fill(const uint8_t* data, int32_t len);

  uint8_t GetType() const { return Bytes()[1]; }
  int32_t GetCount() const { return Bytes()[0] & 0x1F; }
  uint16_t GetLengthField() const { return Get<uint16_t>(2); }
  // Bytes of the packet as its length field says.
  int32_t DeclaredLength() const { return (GetLengthField() + 1) * 4; }
  int32_t Length() const { return m_length; }
  void SetLength(int32_t length) { m_length = length; }

  // Types with an SSRC at 4-7 (200, 201, 203, 204): writes it and sets the
  // length field to 1; SDES: nothing.
  void SetSSRC(uint32_t ssrc);
  // SR and RR: the five words at 8-27, length field 6: 0; other types -1.
  int32_t SetSenderInfo(uint32_t ntpSec, uint32_t ntpFrac, uint32_t rtpTs, uint32_t packets,
                        uint32_t octets);
  // -2 for a count above 31 or a block past the area; -3 unless count is the
  // current count + 1; -1 for a type other than SR/RR. 0.
  int32_t AddReportBlock(const RtcpReportBlock& block, int32_t count);
  // As AddReportBlock, for SDES; the item length L becomes L + 4 - ((L + 2)
  // mod 4), so that type, length and text end on a word.
  int32_t AddSdesChunk(const RtcpSdesChunk& chunk, int32_t count);

  bool IsPooled() const { return m_pool != nullptr; }

 private:
  friend class CPacketPool;
  explicit CRTCPPacket(CPacketPool* pool);
  ~CRTCPPacket() override = default;

  // Raises the count by one (bits 5-7 kept) and sets the length field to
  // the packet's end at byte end.
  void GrowTo(int32_t end);

  uint8_t m_buffer[kCapacity] = {};
  int32_t m_length = 0;
  CPacketPool* const m_pool;
};

// Walks a received compound datagram: visit(offset, bytes, count) for each
// RTCP packet, count being the bytes from its start to the end of the
// datagram cut to 200. The step is each packet's declared length; the walk
// stops once the offset reaches the end or a step would pass it. Returns the
// number of packets visited.
template <typename Visit>
int32_t WalkRtcpCompound(const uint8_t* data, int32_t len, Visit&& visit) {
  int32_t visited = 0;
  int64_t offset = 0;
  while (offset < len) {
    const int32_t left = len - static_cast<int32_t>(offset);
    visit(static_cast<int32_t>(offset), data + offset,
          left < CRTCPPacket::kCapacity ? left : CRTCPPacket::kCapacity);
    ++visited;
    if (left < 4) break;
    const int64_t step = (static_cast<int64_t>(RtpByteReader<uint16_t>::Read(data + offset + 2)) + 1) * 4;
    offset += step;
  }
  return visited;
}
