// The RTSP connection under the RTSP client module: one TCP connection to a
// media server, made and polled through a TP TCP client on its owner's
// thread (it starts no thread). It sends requests, keeps their bytes alive
// until they are written, keeps the open transactions by CSeq, and cuts what
// arrives into messages for its listener. CRTSPStdClient also carries the
// RTP of an interleaved session: channel 0 frames go to the bound session,
// and the session's packets go out framed.
//
// Threads: every operation runs on the owner's thread (the module's worker,
// under the module lock), except SendData, which talk data may call from
// another thread: the TCP client and the pending table have locks of their
// own for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "axapi/c_new_mutex.h"
#include "base/d_ref_obj.h"
#include "rtp/i_rtp_listener.h"
#include "rtsp/i_rtsp_listener.h"
#include "rtsp/rtsp_buffer.h"
#include "rtsp/rtsp_stream_cutter.h"
#include "tpsocket/i_tp_listener.h"

class AX_IAddRefAble;
class CRTSPRequestPdu;
class CRTPSessStdTcp;
class TPTCPClient;

// The states of the connection and the events that move it.
enum class RtspConnState { kIdle, kConnected, kLost };
enum class RtspConnEvent { kConnected, kConnectFailed, kPeerClosed, kClosed };
// The state an event leads to from a state (one table).
RtspConnState NextRtspConnState(RtspConnState from, RtspConnEvent event);

class CRTSPBase : public IRtpInterleavedSender {
 public:
  virtual ~CRTSPBase() = default;
  // Encodes and queues a request; the row id, or -1 (null PDU), -2 (no
  // request), -3 (refused by the encoder) or the TCP client's refusal.
  virtual int SendPdu(int key, CRTSPRequestPdu* pdu) = 0;
  // Interleaved bytes held alive by holder until written; the row id or
  // negative. The plain client sends nothing: 0.
  int SendData(int key, const char* bytes, int len, AX_IAddRefAble* holder) override = 0;
  // The socket, or negative; waits up to the poll time-out.
  virtual int Connect(const char* host, int port) = 0;
  virtual int Close() = 0;
  // One poll round: queued sends go out, received bytes are cut and handed
  // on. The TCP client's result. Received bytes that can never be cut, or
  // that overflow the receive buffer, end the connection as a peer's close
  // does (the listener's OnDisconnect).
  virtual int Poll() = 0;
  // As Poll, for an owner that waits on the socket's readiness itself: no
  // select, a read until the socket would block, then the queued sends.
  // kPollAgain when the read stopped at its share with bytes perhaps left.
  static constexpr int kPollAgain = 2;
  virtual int PollReady() = 0;
  virtual int SetPollTimeout(int seconds, int microseconds) = 0;
  // The connection's socket, negative while there is none; for an owner
  // that waits on its readiness.
  virtual int GetSocket() const = 0;
  // Any thread: queued bytes wait to be written by a poll.
  virtual bool HasQueuedSends() = 0;
};

class CRTSPClient : public CRTSPBase, public ITPListener, private IRtspStreamSink {
 public:
  explicit CRTSPClient(IRTSPListener* listener);
  ~CRTSPClient() override;
  CRTSPClient(const CRTSPClient&) = delete;
  CRTSPClient& operator=(const CRTSPClient&) = delete;

  int SendPdu(int key, CRTSPRequestPdu* pdu) override;
  int SendData(int key, const char* bytes, int len, AX_IAddRefAble* holder) override;
  int Connect(const char* host, int port) override;
  int Close() override;
  int Poll() override;
  int PollReady() override;
  int SetPollTimeout(int seconds, int microseconds) override;
  int GetSocket() const override;
  bool HasQueuedSends() override;

  // ITPListener (the TCP client's callbacks during Poll).
  int onData(int objectId, int socket, const char* data, int len) override;
  int onClose(int objectId, int socket) override;
  int onConnect(int objectId, int key, const char* host, int port) override;
  // Releases the reported row's object and every older one still held.
  int onSendDone(int objectId, int key, int sequence, int bytesSent) override;

  RtspConnState GetState() const { return m_state; }
  // Requests sent and not yet answered, at most the newest
  // kMaxOpenTransactions by CSeq.
  static constexpr int32_t kMaxOpenTransactions = 1000;
  int32_t GetOpenTransactionCount() const { return static_cast<int32_t>(m_transactions.size()); }
  int32_t GetPendingCount();

 protected:
  // Received bytes: appended, then cut (frames too when interleaved).
  int ReceiveBytes(int objectId, int socket, const char* data, int len, bool interleaved);
  // Appends an arrival's bytes and cuts what the buffer then holds.
  int Append(const uint8_t* data, int len, bool interleaved);
  void Move(RtspConnEvent event) { m_state = NextRtspConnState(m_state, event); }
  void ReleasePending();
  int KeepPending(int row, AX_IAddRefAble* holder);
  // Closes a connection whose stream is out of step and reports it lost.
  void DropOutOfStep();

  TPTCPClient* Tcp() const { return m_tcp.get(); }
  int m_callObjectId = 0;  // the object id and socket of the arrival being cut
  int m_callSocket = -1;

 private:
  void OnRtspMessage(HTTPCommon* message) override;
  void OnInterleavedFrame(int32_t channel, const uint8_t* data, int32_t len) override;
  virtual void DeliverFrame(int32_t channel, const uint8_t* data, int32_t len);

  std::unique_ptr<TPTCPClient> m_tcp;
  IRTSPListener* const m_listener;
  CRTSPBuffer m_buffer;
  std::map<int, orb::DRef<AX_IAddRefAble>> m_pending;  // row id -> holder; m_pendingLock
  CThreadMutex m_pendingLock;
  std::map<uint32_t, int32_t> m_transactions;  // CSeq -> method code of an unanswered request
  RtspConnState m_state = RtspConnState::kIdle;
  // The stream lost its place (bytes that never become a message, or an
  // arrival the buffer could not take); the connection goes after the poll.
  bool m_outOfStep = false;
};

class CRTSPStdClient : public CRTSPClient {
 public:
  // The connection carries the media: its socket asks for a receive buffer
  // of kMediaRecvBuffer (the system caps it), so that what arrives between
  // two polls of the module fits, and reads in kMediaReadChunk pieces.
  static constexpr int kMediaRecvBuffer = 4 * 1024 * 1024;
  static constexpr int kMediaReadChunk = 256 * 1024;
  explicit CRTSPStdClient(IRTSPListener* listener);

  int SendData(int key, const char* bytes, int len, AX_IAddRefAble* holder) override;
  int onData(int objectId, int socket, const char* data, int len) override;

  // Owner. The session channel 0 goes to (null: none); not owned. A bind
  // lifts a hold.
  void BindRtpSession(CRTPSessStdTcp* session) {
    m_session = session;
    m_held.store(false, std::memory_order_release);
  }
  CRTPSessStdTcp* GetBoundSession() const { return m_session; }
  // Any thread: from the next frame on, frames are read and dropped instead
  // of reaching the bound session, so that a poll running on another thread
  // ends soon and lets an unbind in (the session is going).
  void HoldDelivery() { m_held.store(true, std::memory_order_release); }
  bool IsDeliveryHeld() const { return m_held.load(std::memory_order_acquire); }

 private:
  void DeliverFrame(int32_t channel, const uint8_t* data, int32_t len) override;

  CRTPSessStdTcp* m_session = nullptr;
  std::atomic<bool> m_held{false};
};
