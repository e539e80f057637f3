#include "rtp/rtp_tcp_framing.h"

#include "rtp/rtp_byte_io.h"
#include "rtp/rtp_packet.h"

namespace {

constexpr uint16_t kFramingProfile = 1;
constexpr uint16_t kFramingWords = 1;

}  // namespace

RtpTcpCut CutRtpTcpFrame(const uint8_t* data, int32_t avail, RtpTcpFrame* out) {
  if (avail < kRtpTcpMinFrame) return RtpTcpCut::kNeedMore;
  const int32_t csrc = data[0] & CRTPPacket::kCsrcMask;
  // The framing words lie behind the CSRC list: they must be held before
  // they are read.
  const int32_t header = CRTPPacket::kFixedHeader + 4 * csrc + 4 + 4 * kFramingWords;
  if ((data[0] & CRTPPacket::kExtensionBit) == 0) return RtpTcpCut::kProtocolError;
  if (avail < header) return RtpTcpCut::kNeedMore;
  const uint8_t* ext = data + CRTPPacket::kFixedHeader + 4 * csrc;
  if (RtpByteReader<uint16_t>::Read(ext) != kFramingProfile ||
      RtpByteReader<uint16_t>::Read(ext + 2) != kFramingWords) {
    return RtpTcpCut::kProtocolError;
  }
  // The length is sent in the sender's (little-endian) order.
  const int32_t length = ext[4] | (ext[5] << 8);
  // A length that does not cover its own header would never advance.
  if (length < header) return RtpTcpCut::kProtocolError;
  if (length > avail) return RtpTcpCut::kNeedMore;
  out->length = length;
  out->headerLength = header;
  return length > CRTPPacket::kCapacity ? RtpTcpCut::kOversize : RtpTcpCut::kPacket;
}
