// RTP and RTCP parsing on peer bytes: the header reader, a pooled packet
// taking a received datagram, and the RTCP compound walk into packets.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rtp/packet_pool.h"
#include "rtp/rtcp_packet.h"
#include "rtp/rtp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > CRTPPacket::kCapacity) return 0;
  const int32_t len = static_cast<int32_t>(size);
  RtpHeaderView view;
  if (ParseRtpHeader(data, len, &view) == RtpParse::kOk &&
      (view.headerLength + view.payloadLength > len || view.payloadLength < 0)) {
    __builtin_trap();
  }
  const orb::DRef<CRTPPacket> packet = CPacketPool::GetRTPPacket();
  if (size > 0) std::memcpy(packet->Bytes(), data, size);
  if (packet->TakeReceived(len) == 0) {
    int32_t payload = 0;
    const uint8_t* p = packet->GetPayload(&payload);
    if (p + payload > packet->Bytes() + len) __builtin_trap();
  }

  WalkRtcpCompound(data, len, [&](int32_t offset, const uint8_t* bytes, int32_t count) {
    if (offset < 0 || offset >= len || count < 1 || offset + count > len) __builtin_trap();
    const orb::DRef<CRTCPPacket> rtcp = CPacketPool::GetRTCPPacket();
    rtcp->Fill(bytes, count);
    if (rtcp->Length() > CRTCPPacket::kCapacity) __builtin_trap();
  });
  return 0;
}
