// What an RTP session tells its owner, on the thread that polls the session.
// A packet is valid for the call; a listener that keeps it adds a reference.
#pragma once

class CRTPPacket;
class CRTCPPacket;

class IRTPListener {
 public:
  virtual ~IRTPListener() = default;
  virtual int OnRTPPacket(int sessionId, int objectId, CRTPPacket* packet) = 0;
  // The source of the RTP stream was first seen or changed.
  virtual int OnPeerAddress(int sessionId, int objectId, const char* host, int port) = 0;
  // The TCP connection of the stream ended.
  virtual int OnRTPClose(int sessionId, int objectId) = 0;
};

class IRTCPListener {
 public:
  virtual ~IRTCPListener() = default;
  virtual int OnRTCPPacket(int sessionId, int objectId, CRTCPPacket* packet) = 0;
  virtual int OnPeerAddress(int sessionId, int objectId, const char* host, int port) = 0;
};

// Where a session of the interleaved transport sends its packets: the RTSP
// connection that carries it. holder keeps bytes alive until they are sent
// (the sender takes a reference). The row id or a negative code.
class IRtpInterleavedSender {
 public:
  virtual int SendData(int key, const char* bytes, int len, class AX_IAddRefAble* holder) = 0;

 protected:
  ~IRtpInterleavedSender() = default;
};
