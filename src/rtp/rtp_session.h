// One RTP/RTCP endpoint of a media session: the sockets of its transport,
// received bytes turned into pooled packets for its listeners, a queue of
// packets to send and the RTCP receiver reports.
//
// Transports: 0 RTP/RTCP over UDP (servers on the local port pair, clients
// aimed at the media server), 1 RTP over TCP with the private framing (one
// TCP client), 2 RTP interleaved in the RTSP connection (no sockets; see
// CRTPSessStdTcp).
//
// Threads: a session is polled by exactly one thread, the receive server's
// (transports 0 and 1) or the RTSP module's worker (transport 2); the
// sockets are made on the owner's thread before the session is added to a
// server. The session's own lock does nothing: the server's lock guards it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "base/d_ref_obj.h"
#include "platform/critical_section.h"
#include "platform/socket.h"
#include "platform/socket_address.h"
#include "platform/socket_poller.h"
#include "platform/thread_annotations.h"
#include "rtp/fifo_buffer.h"
#include "rtp/i_rtp_listener.h"
#include "rtp/packet_pool.h"
#include "rtp/rtp_packet.h"
#include "tpsocket/i_tp_listener.h"

class ITPObject;

// How a queued packet wakes the receive thread that serves its session.
// Counted: the server detaches it when it goes, while sessions may still
// hold it.
class CRTPWakeUp : public orb::DRefObj {
 public:
  explicit CRTPWakeUp(platform::SocketPoller* poller) : m_poller(poller) {}
  // Any thread.
  void Wake() {
    platform::ScopedLock lock(m_lock);
    if (m_poller != nullptr) m_poller->Wake();
  }
  // The server, as it goes: later wake-ups do nothing.
  void Detach() {
    platform::ScopedLock lock(m_lock);
    m_poller = nullptr;
  }

 private:
  ~CRTPWakeUp() override = default;

  platform::CriticalSection m_lock;  // a leaf
  platform::SocketPoller* m_poller QOVRA_GUARDED_BY(m_lock);
};

class CRTPSession : public ITPListener {
 public:
  // Object ids of the four sockets.
  static constexpr int kRtpClientId = 100;
  static constexpr int kRtcpClientId = 101;
  static constexpr int kRtpServerId = 102;
  static constexpr int kRtcpServerId = 103;

  static constexpr int32_t kSendQueueLimit = 50;
  static constexpr int32_t kMaxPacketSize = 1472;
  static constexpr uint8_t kPayloadType = 97;
  static constexpr int64_t kRtcpIntervalMs = 5000;
  static constexpr int64_t kSendIntervalMs = 10;
  static constexpr int32_t kTcpChunk = 257024;
  static constexpr int32_t kDefaultSocketBuffer = 32768;

  CRTPSession(int32_t sessionId, int32_t transport);
  ~CRTPSession() override;
  CRTPSession(const CRTPSession&) = delete;
  CRTPSession& operator=(const CRTPSession&) = delete;

  // Owner, before the session is served. Stores the time-out and applies it
  // to every socket that exists.
  void SetPollTimeout(int32_t seconds);
  void SetPollTimeout(int32_t seconds, int32_t microseconds);
  // Applied to sockets made afterwards (receive, send).
  void SetSocketBufferSizes(int32_t recv, int32_t send);
  void SetListeners(IRTPListener* rtp, IRTCPListener* rtcp);
  // Local address of the client sockets (port and port + 1); none by default.
  void SetBindAddress(const char* host, int32_t port);

  // Transport 0: UDP servers on host:port and host:port+1. -1 for an empty
  // host or a port below 1; else the second bind's result (the socket or
  // negative), or the first one's failure. Transport 2: 0.
  int32_t Listen(const char* host, int32_t port);
  // Transport 0: the UDP clients to host:port and port+1; transport 1 the
  // TCP client (waits the poll time-out for the connection; -1 when one
  // exists already); transport 2: 0. -1 for an empty host or a port below 1.
  int32_t Connect(const char* host, int32_t port);
  // Transport 0 only (else -1): replace the RTP or the RTCP client by one
  // aimed at host:port. SetRtpRemote refuses an empty host or a port below 1.
  int32_t SetRtpRemote(const char* host, int32_t port);
  int32_t SetRtcpRemote(const char* host, int32_t port);
  void CloseClients();

  // Queues a packet to send (a reference is taken). Transport 1: -2 when 50
  // wait already. Transport 0: over 50 waiting, all are dropped first. -1
  // without a socket to send on. 0.
  int32_t QueueRtpPacket(CRTPPacket* packet);

  // The polling thread. One paced send (UDP: one packet per 10 ms; TCP:
  // every queued packet every 10 ms). True when something went out.
  bool SendStep(int64_t nowMs);
  // The polling thread, transport 0. Reads one datagram waiting on the
  // socket of objectId and delivers it when it passes; false when none was
  // waiting. The server drains a socket by calling it until false.
  bool ReadUdp(int objectId);
  // The polling thread, transport 0: a receiver report when one is due.
  // 0 sent, 1 not due, -1 failed or not transport 0.
  int32_t CheckReceiverReport(int64_t nowMs);
  // Sends the 52-byte receiver report and source description now. -1 for
  // another transport, no RTCP client or a failed send.
  int32_t SendReceiverReport(int64_t nowMs);
  // The polling thread: the tick (GetTickMs) at which SendStep or
  // CheckReceiverReport next has work, or kNoDeadline. The receive thread
  // sleeps until the nearest one instead of waking on a fixed tick.
  static constexpr int64_t kNoDeadline = INT64_MAX;
  int64_t NextDueMs(int64_t nowMs) const;
  // The server serving the session (under its lock), or null: a packet
  // queued from another thread wakes it, so that the paced send does not
  // wait for the next datagram.
  void SetWakeUp(CRTPWakeUp* wakeUp);

  virtual int DeliverRtp(int sessionId, int objectId, CRTPPacket* packet);
  virtual int DeliverRtcp(int sessionId, int objectId, CRTCPPacket* packet);

  // ITPListener: received TCP bytes (transport 1), close, connect, sends.
  int onData(int objectId, int socket, const char* data, int len) override;
  int onClose(int objectId, int socket) override;
  int onConnect(int objectId, int key, const char* host, int port) override;
  int onSendDone(int objectId, int key, int sequence, int bytesSent) override;

  int32_t GetTransport() const { return m_transport; }
  int32_t GetSessionId() const { return m_sessionId; }
  ITPObject* GetRtpClient() const { return m_rtpClient.get(); }
  ITPObject* GetRtcpClient() const { return m_rtcpClient.get(); }
  ITPObject* GetRtpServer() const { return m_rtpServer.get(); }
  ITPObject* GetRtcpServer() const { return m_rtcpServer.get(); }
  ITPObject* SocketOf(int objectId) const;
  int32_t GetQueuedCount() const { return static_cast<int32_t>(m_sendQueue.size()); }
  uint32_t GetHighestSequence() const { return m_highestSeq; }
  // Received packets dropped for a version other than 2. Any thread.
  uint32_t GetBadVersionCount() const { return m_badVersion.load(std::memory_order_relaxed); }
  void SetSSRC(uint32_t ssrc) { m_ssrc = ssrc; }

 protected:
  // Delivers a received packet of len bytes in packet's area: checked,
  // counted and handed to the RTP listener, which takes its own reference
  // to keep it.
  void DeliverReceived(CRTPPacket* packet, int32_t len, int objectId);
  void ParseTcpStream(const uint8_t* data, int32_t len, int objectId);

  const int32_t m_sessionId;
  const int32_t m_transport;
  uint16_t m_sendSeq = 0;
  uint32_t m_timestamp = 0;
  uint32_t m_ssrc = 0;

 private:
  // Datagrams of an RTP socket (the client's for a live stream, the
  // server's when the session listens) read ahead in one call and handed
  // out one per ReadUdp, so that the server still looks at the session
  // between deliveries; a short read spares the call that would find the
  // socket empty, which at a camera's rate is one call per wake-up.
  static constexpr int32_t kReadAhead = 8;
  struct ReadAhead {
    orb::DRef<CRTPPacket> packets[kReadAhead];
    platform::RecvSlot slots[kReadAhead];
    int32_t next = 0;
    int32_t count = 0;
    bool drained = false;  // the last read found no more waiting
  };

  // Reads the next datagram of an RTP socket into a pooled packet through
  // its read-ahead and delivers it; false when none waits.
  bool ReadRtpAhead(ITPObject* socket, int objectId);
  bool ReadRtcpDatagram(ITPObject* socket, int objectId);
  // The datagram's source passes when it is the media server's host (once
  // known); a new source of a server socket is reported.
  bool AcceptSource(const platform::SocketAddress& from, int objectId);
  std::unique_ptr<ITPObject> MakeUdpClient(int objectId, const char* host, int32_t port, int32_t bindPort);
  void ApplySocketSettings(ITPObject* socket);
  void ReleaseQueued();

  CPacketPoolUser m_poolUser;
  platform::CriticalSection m_wakeUpLock;  // a leaf, but for the wake-up's own
  orb::DRef<CRTPWakeUp> m_wakeUp QOVRA_GUARDED_BY(m_wakeUpLock);
  IRTPListener* m_rtpListener = nullptr;
  IRTCPListener* m_rtcpListener = nullptr;
  std::deque<orb::DRef<CRTPPacket>> m_sendQueue;
  std::map<int, orb::DRef<CRTPPacket>> m_tcpPending;  // by row id
  int32_t m_pollSec = 0;
  int32_t m_pollUsec = 1;
  std::unique_ptr<ITPObject> m_rtpClient;
  std::unique_ptr<ITPObject> m_rtcpClient;
  std::unique_ptr<ITPObject> m_rtpServer;
  std::unique_ptr<ITPObject> m_rtcpServer;
  char m_bindHost[64] = {};
  int32_t m_bindPort = 0;
  char m_remoteHost[64] = {};
  int32_t m_remotePort = 0;
  char m_listenHost[64] = {};
  int32_t m_listenPort = 0;
  bool m_rtcpOn = true;
  int64_t m_lastRtcpMs;
  int64_t m_lastSendMs;
  int32_t m_recvBufSize = kDefaultSocketBuffer;
  int32_t m_sendBufSize = kDefaultSocketBuffer;
  uint8_t m_fractionLost = 0;
  uint32_t m_cumulativeLost = 0;
  uint32_t m_highestSeq = 0;
  std::atomic<uint32_t> m_badVersion{0};  // written by the polling thread only
  platform::SocketAddress m_rtpPeer;
  platform::SocketAddress m_rtcpPeer;
  platform::SocketAddress m_serverAddr;  // the media server (length 0 until known)
  bool m_tcpFramingBroken = false;
  std::unique_ptr<CFIFOBuffer> m_streamBuffer;
  uint8_t m_rtcpBuffer[2048];
  // The RTP client's and the RTP server's, each made on its first read.
  std::unique_ptr<ReadAhead> m_readAhead[2];
};
