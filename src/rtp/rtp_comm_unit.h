// Sits between one media session and its RTP session: makes the RTP session
// for the chosen transport, starts reception once the SETUP answer gave the
// server's ports, and hands each received payload to the media session.
// It has no thread: its RTP session is polled by a receive server, or fed by
// the RTSP connection for the interleaved transport.
#pragma once

#include <cstdint>
#include <memory>

#include "rtp/i_rtp_listener.h"

class CRTPSession;
class CRTPPacket;

namespace Qovra {

// How a communication unit hands media to its session. Called on the thread
// that polls the RTP session; the payload lies in packet, which a session
// that keeps the bytes past the call takes a reference on.
class IRTPCommListener {
 public:
  virtual int32_t OnMediaData(int32_t sessionId, const uint8_t* data, int32_t len, CRTPPacket* packet) = 0;
  // The RTP connection ended (transport 1).
  virtual int32_t OnMediaClose(int32_t sessionId) = 0;

 protected:
  ~IRTPCommListener() = default;
};

class CRTPCommUnit : public IRTPListener, public IRTCPListener {
 public:
  static constexpr int32_t kSocketBufferSize = 204800;
  static constexpr int32_t kConnectTimeoutSec = 5;

  CRTPCommUnit(int32_t sessionId, IRTPCommListener* listener);
  ~CRTPCommUnit() override;
  CRTPCommUnit(const CRTPCommUnit&) = delete;
  CRTPCommUnit& operator=(const CRTPCommUnit&) = delete;

  // Owner, before the session is served. Replaces any earlier RTP session by
  // one for transport (the interleaved kind for 2). 0.
  int32_t CreateRtpSession(int32_t transport);
  // Owner, before the session is served. Transport 1: connects to the RTP
  // port (waits up to 5 s). Otherwise: aims the RTCP and RTP clients at the
  // host (brackets of an IPv6 text taken off) and queues the 18-byte
  // "tunnel" packet towards the RTP port. 0 or more on success; negative on
  // failure, with the client sockets closed; -1 when both ports are 0.
  int32_t StartRecv(const char* host, int32_t rtpPort, int32_t rtcpPort);

  CRTPSession* GetRtpSession() const { return m_session.get(); }
  int32_t GetTransport() const { return m_transport; }
  int32_t GetServerSlot() const { return m_serverSlot; }
  void SetServerSlot(int32_t slot) { m_serverSlot = slot; }
  bool IsStarted() const { return m_started; }

  // IRTPListener / IRTCPListener.
  int OnRTPPacket(int sessionId, int objectId, CRTPPacket* packet) override;
  int OnRTPClose(int sessionId, int objectId) override;
  int OnRTCPPacket(int, int, CRTCPPacket*) override { return 0; }
  int OnPeerAddress(int, int, const char*, int) override { return 0; }

 private:
  int32_t StartUdp(const char* host, int32_t rtpPort, int32_t rtcpPort);

  std::unique_ptr<CRTPSession> m_session;
  int32_t m_serverSlot = -1;
  int32_t m_transport = 0;
  const int32_t m_sessionId;
  IRTPCommListener* const m_listener;
  bool m_started = false;
};

}  // namespace Qovra
