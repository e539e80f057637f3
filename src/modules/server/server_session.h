// One TCP connection from the library to a platform server: the socket of
// the engine, the connection's stream parser, the send path with its pieces
// and retries, and the heartbeat request. The base of every server client;
// the derived class decides about logins, answers and reconnection, and
// routes the received bytes and the connection's end to its own worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/d_message_queue.h"
#include "base/d_ref_obj.h"
#include "base/d_str.h"
#include "protocol/cfl_stream_parser.h"
#include "protocol/i_cmd_listener.h"

class CFLMessage;

namespace orb {
class DNetEngine;
}

namespace Qovra {

class ZUNKSocketHandler;

class ServerSession : public ICmdListener, public orb::DRefInterface {
 public:
  // How long the engine waits for a connection to come up.
  static constexpr int32_t kConnectTimeoutMs = 5000;
  // The largest piece handed to the engine at once, and the socket's limit
  // of bytes queued for sending.
  static constexpr uint32_t kSendChunkSize = 2097152;
  // SendData stops retrying once the wait before an attempt exceeds this
  // (at most 11 engine calls).
  static constexpr int32_t kMaxSendWaitMs = 100;

  // Results of the send operations (reply codes of the answered request).
  static constexpr int32_t kSendOk = 0;
  static constexpr int32_t kSendEncodeFailed = 2;
  static constexpr int32_t kSendFailed = 3;
  static constexpr int32_t kSendNothing = 52;

  // owner is the counted object whose count references to the session
  // land on (the module); it may be set later with SetOwner.
  explicit ServerSession(orb::DRefObj* owner = nullptr);
  // Closes a socket still open; the engine must still be there.
  ~ServerSession() override;
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  // Owner, before the first Connect. Not owned; outlives every socket.
  void SetEngine(orb::DNetEngine* engine) { m_engine = engine; }
  orb::DNetEngine* GetEngine() const { return m_engine; }

  // Owning worker. Starts connecting to ip:port: 0 when the engine took the
  // request (the server has not answered yet; sends queue until the
  // connection is up, and a failure shows later as DealWithNetClose of the
  // new sid); 0 without doing anything while still connected; -1 without
  // engine; otherwise the engine's negative code, and no socket is kept. A
  // new connection starts with an empty parser. Its socket has TCP
  // keep-alive on.
  int32_t Connect(const char* ip, int32_t port);
  // Owning worker. Stamps id, the client unit and session into msg, encodes it and
  // sends it. Takes and drops a reference of its own, so a message built
  // with count 0 is gone afterwards. For bodies below 8192 bytes. 0; 2 when
  // it cannot be encoded; 3 when not sent; 52 for a null msg.
  int32_t SendPdu(CFLMessage* msg);
  // Owning worker. Sends len bytes in pieces of at most the send chunk,
  // retrying a full send queue with growing waits. 0 once every byte is
  // queued. 3 otherwise; when part of the bytes went out the stream is out
  // of frame, and the connection is broken (its end is reported as for any
  // lost connection).
  int32_t SendData(int32_t len, const char* buf);
  // Owning worker. Sends msg with a binary body of len bytes (content type
  // "application/octet-stream"): below 8192 bytes inside the message, from
  // 8192 bytes on as the encoded head followed by the raw bytes. Takes and
  // drops a reference of its own as SendPdu does. Results as SendPdu.
  int32_t SendPduWithBody(int32_t len, CFLMessage* msg, const char* data);
  // Owning worker. Sends a "cuHeartbeat" with the session's id and the
  // seconds since the login time, under sequence seq. As SendPdu.
  int32_t SendHeartBeat(int32_t seq);

  // ICmdListener: the session's defaults do nothing.
  void OnPdu(int32_t first, int32_t second, CFLMessage* message) override;
  void OnLargePdu(int32_t first, int32_t second, CFLMessage* message, const char* body,
                  int32_t length) override;
  void onError(int32_t first, int32_t second, int32_t code) override;

  // Engine I/O thread, from the handler: bytes arrived on socket sid. Calls
  // for one socket come in order and never overlap.
  virtual void OnRecvData(int32_t sid, const char* data, int32_t len) = 0;
  // Engine housekeeping thread, from the handler: socket sid is gone and its
  // id released. Hands the event to the owning worker; touches nothing else.
  virtual void DealWithNetClose(int32_t sid, int32_t error) = 0;

  // Engine housekeeping thread, from the handler, before DealWithNetClose:
  // the engine has released sid, so the session must never close it again.
  void OnSocketReleased(int32_t sid);

  // Snapshots, any thread.
  int32_t GetSid() const { return m_sid.load(std::memory_order_acquire); }
  bool IsConnected() const { return m_connected.load(std::memory_order_acquire); }
  // Owning worker, or a thread that its answers have reached: the worker
  // writes both without a lock.
  uint32_t GetSessionId() const { return m_id; }
  uint32_t GetSessionNumber() const { return m_session; }

 protected:
  // Engine I/O thread. The bytes as a NetPduMsg notice to queue, tagged
  // with sid in its sequence so that the worker can drop bytes of a socket
  // it has left. The shared receive path of the clients whose parser runs on
  // their worker. Null data or len < 1 post nothing. Bytes the queue refuses
  // (stopped, full, out of memory) leave a gap in the stream, so the socket
  // is closed and its end reported as any loss.
  void PostReceivedBytes(orb::DMessageQueue* queue, int32_t sid, const char* data, int32_t len);
  // Owning worker. Closes the socket (when there is one and the engine has
  // not released it yet) and forgets it.
  void CloseSocket();
  // Owning worker. The socket the engine reported closed: its id is
  // released, so it is forgotten without being closed again.
  void ForgetSocket();
  // Owning worker. Asks the engine to close the current socket but keeps its
  // id, so that its end arrives through DealWithNetClose like any loss: for
  // a stream that can no longer be trusted.
  void BreakConnection();
  // Any thread but an engine callback. No engine thread reaches this
  // session once it returns. Derived classes call it first in their
  // destructor.
  void DetachHandler();
  // True when sid is a socket of the engine that this session may close.
  bool MayClose(int32_t sid) const;
  // Stamps the correlation header of a request sent on this session.
  void StampRequest(CFLMessage* msg) const;

  // Seams of the send path (tests replace them): one engine send of a piece,
  // and the wait between attempts.
  virtual int32_t SendPiece(const char* data, int32_t len);
  virtual void SleepMs(int32_t ms);

  orb::DStr m_serverAddr;  // host of the last connect, kept for re-logins
  int32_t m_port = 0;
  uint32_t m_id = 0;       // stamped into every request
  uint32_t m_session = 0;  // stamped into every request
  std::unique_ptr<CFLStreamParser> m_parser;
  orb::DNetEngine* m_engine = nullptr;
  orb::DRef<ZUNKSocketHandler> m_handler;
  int64_t m_loginTime = 0;  // seconds since 1970
  uint32_t m_sendChunkSize = kSendChunkSize;

 private:
  // Written by the worker, read by engine threads.
  std::atomic<bool> m_connected{false};
  std::atomic<int32_t> m_sid{-1};
  // The last of the session's ids the engine reported released.
  std::atomic<int32_t> m_releasedSid{-1};
};

}  // namespace Qovra
