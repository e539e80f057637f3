// One RTP packet in a fixed 5120-byte area, with the 4-byte interleave
// prefix right in front of it so that prefix and packet go out as one block.
// Received bytes are checked against what was read before any header field
// that lies beyond the fixed 12 bytes is trusted.
#pragma once

#include <cstdint>

#include "rtp/rtp_packet_base.h"

class CPacketPool;

// What ParseRtpHeader reads of received bytes.
struct RtpHeaderView {
  int32_t headerLength = 0;   // 12 + 4 * CSRC count (+ 4 + 4 * extension words)
  int32_t payloadLength = 0;  // after the header, without padding
  uint8_t payloadType = 0;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
};

enum class RtpParse {
  kOk,
  kTooShort,    // fewer bytes than the fixed header, the extension word or the header it declares
  kBadPadding,  // the padding count is 0 or larger than the payload
  kBadVersion,  // the version field is not 2 (RFC 3550): not RTP, or a peer we do not speak
};

// Reads the header of len received bytes. Padding (the P bit) is taken off
// the payload, so that it never reaches the host as media.
RtpParse ParseRtpHeader(const uint8_t* data, int32_t len, RtpHeaderView* out);

class CRTPPacket : public CRTPPacketBase {
 public:
  static constexpr int32_t kCapacity = 5120;
  static constexpr int32_t kFixedHeader = 12;
  static constexpr int32_t kPrefixLength = 4;
  static constexpr uint8_t kVersion2 = 0x80;
  static constexpr uint8_t kVersionMask = 0xC0;  // top two bits of byte 0
  static constexpr uint8_t kInterleaveMagic = 0x24;  // '$'
  // Byte 0: padding and extension bits, CSRC count.
  static constexpr uint8_t kPaddingBit = 0x20;
  static constexpr uint8_t kExtensionBit = 0x10;
  static constexpr uint8_t kCsrcMask = 0x0F;

  // Outside any pool: deleted by its last release. Byte 0 is 0x80.
  static CRTPPacket* CreateUnpooled() { return new CRTPPacket(nullptr); }

  // Any thread. At count 0 a pooled packet is cleared (zeroed, byte 0 0x80,
  // no payload) and goes back to its pool; other packets are deleted.
  int Release() override;

  // 12 + 4c, plus 4 + 4 * extension words when X is set, as the bytes in the
  // area say (no check against a received length: see ParseRtpHeader).
  int32_t HeaderLength() const;
  // -1 when the header plus len would not fit (packet unchanged); else the
  // bytes are copied behind the header: 0.
  int32_t SetPayload(const uint8_t* data, int32_t len);
  const uint8_t* GetPayload(int32_t* len) const;
  // Takes len bytes just read into the area of a packet fresh from its pool
  // (nothing else written into it since): checks and reads the header,
  // sets the payload length. 0; -2 when the version is not 2; -1 when the
  // bytes are no whole packet.
  int32_t TakeReceived(int32_t len);
  // '$', channel 0, the big-endian RTP length. 0.
  int32_t MakeInterleavePrefix();
  // 4 + header + payload: the bytes from Prefix().
  int32_t FramedLength() const { return kPrefixLength + HeaderLength() + m_payloadLength; }
  int32_t PacketLength() const { return HeaderLength() + m_payloadLength; }

  uint8_t* Prefix() { return m_frame; }
  const uint8_t* Prefix() const { return m_frame; }
  int32_t GetPayloadLength() const { return m_payloadLength; }

  uint16_t GetSequence() const { return Get<uint16_t>(2); }
  uint32_t GetTimestamp() const { return Get<uint32_t>(4); }
  uint32_t GetSSRC() const { return Get<uint32_t>(8); }
  uint8_t GetPayloadType() const { return Bytes()[1] & 0x7F; }
  bool GetMarker() const { return (Bytes()[1] & 0x80) != 0; }
  void SetSequence(uint16_t seq) { Set<uint16_t>(2, seq); }
  void SetTimestamp(uint32_t ts) { Set<uint32_t>(4, ts); }
  void SetSSRC(uint32_t ssrc) { Set<uint32_t>(8, ssrc); }
  void SetMarkerAndType(bool marker, uint8_t type) {
    Bytes()[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (type & 0x7F));
  }

  bool IsPooled() const { return m_pool != nullptr; }

 private:
  friend class CPacketPool;
  explicit CRTPPacket(CPacketPool* pool);
  ~CRTPPacket() override = default;
  void Clear();

  int32_t m_payloadLength = 0;
  // The bytes of m_frame, from its start, that may be non-zero: the whole
  // frame while anybody may write through Bytes(), the bytes read when the
  // packet took a received packet. The clear on release zeroes only these,
  // so that a small received packet does not cost a 5 KiB clear.
  int32_t m_dirtyEnd;
  uint8_t m_frame[kPrefixLength + kCapacity];  // prefix, then the packet
  CPacketPool* const m_pool;
};
