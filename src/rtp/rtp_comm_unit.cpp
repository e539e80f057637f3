/*
 * Drives one RTP session on behalf of a media session. CreateRtpSession must come first, since
 * StartRecv fails without a session; it registers this object as listener, so packets and the
 * close event come back through OnRTPPacket and OnRTPClose and are passed on to the media
 * listener. StartRecv either connects or aims the UDP clients and queues a first packet. m_started
 * is set on success and dropped when the connection closes.
 */
#include "rtp/rtp_comm_unit.h"

#include <cstring>

#include "base/d_str.h"
#include "rtp/packet_pool.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtp/rtp_session.h"

namespace Qovra {

namespace {

constexpr int32_t kHostTextSize = 46;  // 45 characters hold any numeric address
constexpr char kTunnelText[] = "tunnel";

// The host of a text, without the brackets around an IPv6 address.
void StripBrackets(const char* host, char (&out)[kHostTextSize]) {
  const char* open = std::strchr(host, '[');
  const char* close = open != nullptr ? std::strchr(open + 1, ']') : nullptr;
  // Without a closed pair of brackets the text is taken as it is. "[::1]" gives n = 3 and the text
  // "::1".
  if (close == nullptr) {
    orb::DStrCopy(out, host, kHostTextSize);
    return;
  }
  const size_t n = static_cast<size_t>(close - open - 1);
  // Longer text is cut to 45 characters to leave room for the terminator.
  const size_t kept = n < kHostTextSize - 1 ? n : kHostTextSize - 1;
  std::memcpy(out, open + 1, kept);
  out[kept] = '\0';
}

}  // namespace

CRTPCommUnit::CRTPCommUnit(int32_t sessionId, IRTPCommListener* listener)
    : m_sessionId(sessionId), m_listener(listener) {}

CRTPCommUnit::~CRTPCommUnit() = default;

int32_t CRTPCommUnit::CreateRtpSession(int32_t transport) {
  // The old session is destroyed before its successor is made, so the two never exist side by
  // side.
  m_session.reset();
  m_session.reset(transport == 2 ? new CRTPSessStdTcp(m_sessionId) : new CRTPSession(m_sessionId, transport));
  m_session->SetListeners(this, this);
  m_session->SetPollTimeout(0);
  m_session->SetSocketBufferSizes(kSocketBufferSize, kSocketBufferSize);
  m_transport = transport;
  return 0;
}

int32_t CRTPCommUnit::StartRecv(const char* host, int32_t rtpPort, int32_t rtcpPort) {
  if (!m_session || host == nullptr) return -1;
  int32_t result;
  if (m_transport == 1) {
    if (rtpPort < 1) {
      result = -1;
    } else {
      // Set for the connect alone; it goes back to 0 afterwards whatever the result.
      m_session->SetPollTimeout(kConnectTimeoutSec);
      result = m_session->Connect(host, rtpPort);
      m_session->SetPollTimeout(0);
    }
  } else {
    result = StartUdp(host, rtpPort, rtcpPort);
  }
  if (result < 0) {
    m_session->CloseClients();
    return result;
  }
  m_started = true;
  return result;
}

int32_t CRTPCommUnit::StartUdp(const char* host, int32_t rtpPort, int32_t rtcpPort) {
  char bare[kHostTextSize];
  StripBrackets(host, bare);
  // Stays -1 when neither port is positive, which makes StartRecv close the clients and fail.
  int32_t result = -1;
  if (rtcpPort > 0) {
    result = m_session->SetRtcpRemote(bare, rtcpPort);
    if (result < 0) return result;
  }
  if (rtpPort > 0) {
    result = m_session->SetRtpRemote(bare, rtpPort);
    if (result < 0) return result;
    // Opens the way through NAT and tells the server where the stream goes.
    const orb::DRef<CRTPPacket> tunnel = CPacketPool::GetRTPPacket();
    tunnel->SetMarkerAndType(true, 0);
    // The terminator is left out: 6 bytes behind the 12-byte header.
    tunnel->SetPayload(reinterpret_cast<const uint8_t*>(kTunnelText), sizeof kTunnelText - 1);
    m_session->QueueRtpPacket(tunnel.Get());
  }
  return result;
}

int CRTPCommUnit::OnRTPPacket(int sessionId, int, CRTPPacket* packet) {
  if (packet == nullptr) return -1;
  int32_t len = 0;
  const uint8_t* payload = packet->GetPayload(&len);
  return m_listener != nullptr ? m_listener->OnMediaData(sessionId, payload, len, packet) : 0;
}

int CRTPCommUnit::OnRTPClose(int sessionId, int) {
  m_started = false;
  return m_listener != nullptr ? m_listener->OnMediaClose(sessionId) : 0;
}

}  // namespace Qovra
