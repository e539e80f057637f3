/*
 * Carries an RTP session inside an RTSP connection: incoming frames are copied into pooled packets
 * and passed to the base class's delivery, outgoing bytes are cut into packets and framed for the
 * bound sender. One lock covers the sender and the send counters, and receiving does not take it.
 */
#include "rtp/rtp_sess_std_tcp.h"

#include <cstring>

#include "axapi/ax_mutex.h"
#include "rtp/rtp_packet.h"

CRTPSessStdTcp::CRTPSessStdTcp(int32_t sessionId) : CRTPSession(sessionId, 2) {}

void CRTPSessStdTcp::SetSender(IRtpInterleavedSender* sender) {
  AX_Guard<CNewMutex> lock(m_sendLock);
  m_sender = sender;
}

bool CRTPSessStdTcp::HasSender() {
  AX_Guard<CNewMutex> lock(m_sendLock);
  return m_sender != nullptr;
}

int32_t CRTPSessStdTcp::OnInterleavedRtp(const uint8_t* data, int32_t len) {
  // The upper bound keeps the copy below inside the packet's own area.
  if (data == nullptr || len < 0 || len > CRTPPacket::kCapacity) return -1;
  const orb::DRef<CRTPPacket> packet = CPacketPool::GetRTPPacket();
  std::memcpy(packet->Bytes(), data, static_cast<size_t>(len));
  DeliverReceived(packet.Get(), len, kRtpClientId);
  return 0;
}

// The caller holds m_sendLock and has found m_sender set.
int32_t CRTPSessStdTcp::SendFramed(CRTPPacket* packet) {
  packet->MakeInterleavePrefix();
  return m_sender->SendData(m_interleaveKey, reinterpret_cast<const char*>(packet->Prefix()),
                            packet->FramedLength(), packet);
}

int32_t CRTPSessStdTcp::SendRtp(const uint8_t* data, int32_t len) {
  if (data == nullptr || len < 1) return -1;
  AX_Guard<CNewMutex> lock(m_sendLock);
  if (m_sender == nullptr) return 0;
  ++m_timestamp;
  constexpr int32_t kMaxPayload = kMaxPacketSize - CRTPPacket::kFixedHeader;
  // With 1460 payload bytes per packet, 3000 bytes leave as 1460, 1460 and 80, all under the one
  // timestamp taken above.
  for (int32_t offset = 0; offset < len; offset += kMaxPayload) {
    const int32_t n = len - offset < kMaxPayload ? len - offset : kMaxPayload;
    const orb::DRef<CRTPPacket> packet = CPacketPool::GetRTPPacket();
    packet->SetMarkerAndType(false, kPayloadType);
    packet->SetSequence(++m_sendSeq);
    packet->SetTimestamp(m_timestamp);
    packet->SetSSRC(m_ssrc);
    packet->SetPayload(data + offset, n);
    SendFramed(packet.Get());
  }
  return 0;
}

int32_t CRTPSessStdTcp::SendPacket(CRTPPacket* packet) {
  if (packet == nullptr) return -1;
  AX_Guard<CNewMutex> lock(m_sendLock);
  if (m_sender != nullptr) SendFramed(packet);
  return 0;
}
