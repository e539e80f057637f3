/*
 * Checks received RTP bytes, and fills, clears and frames the packet that holds them. A receiver
 * reads into Bytes() and calls TakeReceived, which has ParseRtpHeader check the bytes before the
 * payload length is set; a sender writes the header fields, then SetPayload, then
 * MakeInterleavePrefix if the packet goes out framed. The payload position is not stored but
 * worked out from byte 0 and the extension word each time, so those must not change once a payload
 * is in place.
 */
#include "rtp/rtp_packet.h"

#include <algorithm>
#include <cstring>

#include "rtp/packet_pool.h"

namespace {

constexpr uint8_t kPaddingBit = CRTPPacket::kPaddingBit;
constexpr uint8_t kExtensionBit = CRTPPacket::kExtensionBit;
constexpr uint8_t kCsrcMask = CRTPPacket::kCsrcMask;

}  // namespace

RtpParse ParseRtpHeader(const uint8_t* data, int32_t len, RtpHeaderView* out) {
  if (data == nullptr || len < CRTPPacket::kFixedHeader) return RtpParse::kTooShort;
  if ((data[0] & CRTPPacket::kVersionMask) != CRTPPacket::kVersion2) return RtpParse::kBadVersion;
  int32_t header = CRTPPacket::kFixedHeader + 4 * (data[0] & kCsrcMask);
  if ((data[0] & kExtensionBit) != 0) {
    // The extension word itself must be there before its length is read.
    if (len < header + 4) return RtpParse::kTooShort;
    // Byte 0 of 0x91 with an extension length of 2 gives 12 + 4 = 16, then 16 + 4 + 8 = 28.
    header += 4 + 4 * RtpByteReader<uint16_t>::Read(data + header + 2);
  }
  if (len < header) return RtpParse::kTooShort;
  int32_t payload = len - header;
  if ((data[0] & kPaddingBit) != 0) {
    // The last byte counts the padding, itself included: 20 bytes ending in 4 leave 16. With no
    // payload there is no such byte, and the 0 makes the packet fail.
    const int32_t pad = payload > 0 ? data[len - 1] : 0;
    if (pad == 0 || pad > payload) return RtpParse::kBadPadding;
    payload -= pad;
  }
  out->headerLength = header;
  out->payloadLength = payload;
  out->marker = (data[1] & 0x80) != 0;
  out->payloadType = data[1] & 0x7F;
  out->sequence = RtpByteReader<uint16_t>::Read(data + 2);
  out->timestamp = RtpByteReader<uint32_t>::Read(data + 4);
  out->ssrc = RtpByteReader<uint32_t>::Read(data + 8);
  return RtpParse::kOk;
}

CRTPPacket::CRTPPacket(CPacketPool* pool)
    : CRTPPacketBase(m_frame + kPrefixLength, kCapacity), m_dirtyEnd(sizeof m_frame), m_pool(pool) {
  std::memset(m_frame, 0, sizeof m_frame);
  Bytes()[0] = kVersion2;
}

void CRTPPacket::Clear() {
  // Beyond m_dirtyEnd the frame is zero already: the whole 5120 bytes end
  // up zeroed either way.
  std::memset(m_frame, 0, static_cast<size_t>(m_dirtyEnd));
  Bytes()[0] = kVersion2;
  m_payloadLength = 0;
  // The next holder may write anywhere through Bytes(), so the whole frame counts as dirty until
  // TakeReceived narrows it.
  m_dirtyEnd = sizeof m_frame;
}

int CRTPPacket::Release() {
  const int left = DecrementAndCheck();
  if (left > 0) return left;
  if (left < 0) return 0;
  if (m_pool != nullptr) {
    // Cleared before Put, since another thread may take the packet as soon as it is in the pool.
    Clear();
    m_pool->Put(this);
  } else {
    delete this;
  }
  return 0;
}

int32_t CRTPPacket::HeaderLength() const {
  const uint8_t* p = Bytes();
  int32_t header = kFixedHeader + 4 * (p[0] & kCsrcMask);
  if ((p[0] & kExtensionBit) != 0) header += 4 + 4 * Get<uint16_t>(header + 2);
  return header;
}

int32_t CRTPPacket::SetPayload(const uint8_t* data, int32_t len) {
  const int32_t header = HeaderLength();
  if (len < 0 || header + len > kCapacity || (data == nullptr && len > 0)) return -1;
  if (len > 0) std::memcpy(Bytes() + header, data, static_cast<size_t>(len));
  m_payloadLength = len;
  // Raises the mark again if a payload is set after TakeReceived lowered it; otherwise Clear would
  // leave the tail of that payload behind.
  m_dirtyEnd = std::max(m_dirtyEnd, kPrefixLength + header + len);
  return 0;
}

const uint8_t* CRTPPacket::GetPayload(int32_t* len) const {
  if (len != nullptr) *len = m_payloadLength;
  return Bytes() + HeaderLength();
}

int32_t CRTPPacket::TakeReceived(int32_t len) {
  // The read wrote len bytes and nothing else was written: the rest of the
  // area is still as the pool's clear left it. The fixed header's setters
  // may still write the first 12 bytes.
  if (len >= 0 && len <= kCapacity) m_dirtyEnd = kPrefixLength + std::max(len, kFixedHeader);
  RtpHeaderView view;
  // A len above the area is refused before parsing, which would read past the end.
  const RtpParse parsed = len > kCapacity ? RtpParse::kTooShort : ParseRtpHeader(Bytes(), len, &view);
  if (parsed != RtpParse::kOk) {
    m_payloadLength = 0;
    return parsed == RtpParse::kBadVersion ? -2 : -1;
  }
  m_payloadLength = view.payloadLength;
  return 0;
}

int32_t CRTPPacket::MakeInterleavePrefix() {
  m_frame[0] = kInterleaveMagic;
  m_frame[1] = 0;
  // The prefix itself is not counted: 12 + 160 bytes give 172, stored as 0x00 0xAC. The payload
  // has to be set before this is called.
  RtpByteWriter<uint16_t>::Write(m_frame + 2, static_cast<uint16_t>(HeaderLength() + m_payloadLength));
  return 0;
}
