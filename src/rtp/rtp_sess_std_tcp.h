// The RTP session of the interleaved transport: its packets arrive as the
// RTSP connection's channel 0 frames, and talk data goes out the same way.
#pragma once

#include <cstdint>

#include "axapi/c_new_mutex.h"
#include "rtp/rtp_session.h"

class CRTPSessStdTcp : public CRTPSession {
 public:
  explicit CRTPSessStdTcp(int32_t sessionId);

  // Owner (the RTSP module, under its lock). The connection that carries
  // the session, or null to unbind it; not owned.
  void SetSender(IRtpInterleavedSender* sender);
  bool HasSender();

  // The RTSP connection's poll: one channel 0 frame, delivered with object
  // id 100 when it is a whole RTP packet of at most 5120 bytes.
  int32_t OnInterleavedRtp(const uint8_t* data, int32_t len);

  // Any thread (talk data). Cuts the bytes into packets of at most 1472
  // bytes (12-byte header, payload type 97, one timestamp per call, the
  // 16-bit sequence counting on through 65535 to 0) and sends each framed.
  // -1 for len below 1; 0 (nothing sent) while no connection is bound.
  virtual int32_t SendRtp(const uint8_t* data, int32_t len);
  // Any thread. Sends a packet framed as it stands; 0.
  virtual int32_t SendPacket(CRTPPacket* packet);

 private:
  int32_t SendFramed(CRTPPacket* packet);

  CThreadMutex m_sendLock;  // guards the sender and the send counters
  IRtpInterleavedSender* m_sender = nullptr;
  int32_t m_interleaveKey = 0;
};
