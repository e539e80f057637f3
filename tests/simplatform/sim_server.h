// Base of the simulated platform servers: one loopback TCP listener on an
// ephemeral port, served by one thread of its own that accepts, reads,
// cuts requests with the library's stream parser, hands each whole request
// to the derived server, and writes answers and pushed requests. Faults
// (sim_fault.h) are applied where an answer goes out, so every derived
// server plays them the same way. Every request that arrives is recorded.
//
// The management server (sim_cms.h) is one such server; the device, alarm,
// picture and power-environment servers speak the same framing and derive
// from this class the same way, each with its own OnRequest. The media
// server (sim_media_server.h) speaks RTSP: it takes the raw bytes
// (Framing::kRaw) and cuts them itself, and does its RTP sending in the
// loop's round hook.
//
// Thread rules: Start, Stop and the public methods may be called from any
// thread (tests call them from theirs); OnRequest and the protected send
// methods run on the server's own thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket.h"
#include "platform/thread.h"
#include "simplatform/sim_fault.h"
#include "simplatform/sim_records.h"

class CFLMessage;
class CFLMessageResponse;

namespace simplatform {

class SimServer {
 public:
  // Loopback only: a simulated server never listens on another address.
  static constexpr const char* kHost = "127.0.0.1";
  // The server thread's longest sleep between loop rounds.
  static constexpr int32_t kRoundIntervalMs = 10;

  // A derived server calls Stop() in its own destructor: the thread must
  // end before the derived part it calls into is destroyed.
  virtual ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Listens on 127.0.0.1:port (0 picks a free port) and starts the thread.
  // 0, -1 when already started or the thread cannot start, or the socket
  // layer's negated error (for example -10048 for a port in use).
  int Start(int32_t port = 0);
  // Closes every connection and the listener and joins the thread. Safe to
  // call twice and on a server never started.
  void Stop();
  bool Running() const { return m_running.load(); }
  // The port listened on; 0 before Start.
  int32_t Port() const { return m_port.load(); }

  // A loopback port that nothing listens on at the moment of the call (a
  // port bound and released), for tests of a server that is not there.
  // 0 when no socket could be bound.
  static int32_t FreePort();

  // Fault rules, tried in the order added; the first that matches fires.
  void AddFault(const SimFaultRule& rule);
  void ClearFaults();

  // Every request received, and every answer to the server's pushes, in
  // arrival order.
  std::vector<SimRequestRecord> Requests() const;
  // Requests (not answers) of one operation code (SimFaultRule::kAnyOperation:
  // all).
  int32_t RequestCount(uint32_t operation) const;
  void ClearRecords();

  int32_t OpenConnections() const;
  int32_t AcceptedConnections() const;
  // Closes every open connection from the server side.
  void CloseConnections();

  // Waits until condition() holds; it is tried at once and again after
  // every recorded request and connection change (and at least every 50
  // ms). False when timeout_ms passed first. Never call from OnRequest.
  bool WaitFor(const std::function<bool()>& condition, int32_t timeout_ms) const;

 protected:
  // How received bytes are read: cut into platform messages for OnRequest,
  // or handed to OnBytes only, for a server of another protocol.
  enum class Framing { kPlatform, kRaw };

  explicit SimServer(const char* name, Framing framing = Framing::kPlatform);

  // One whole request, on the server thread. body is the whole body (a
  // large body gathered by the parser), valid for the call.
  virtual void OnRequest(int32_t connection, CFLMessage& request, std::string_view body) = 0;
  // A connection ended (either side), on the server thread.
  virtual void OnConnectionClosed(int32_t /*connection*/) {}
  // Server thread. A connection was accepted; bytes arrived on it (before
  // they are parsed); its client ended it (end of stream or a failed read,
  // before OnConnectionClosed).
  virtual void OnConnectionOpened(int32_t /*connection*/) {}
  virtual void OnBytes(int32_t /*connection*/, const char* /*data*/, int32_t /*length*/) {}
  virtual void OnClientClosed(int32_t /*connection*/) {}
  // Server thread, once per loop round after the sockets were served: the
  // place for work of the server's own (sending media, serving sockets the
  // base does not know). Returns the longest wait in milliseconds before
  // the next round (at most the base's 10 ms are used).
  virtual int32_t OnRound() { return kRoundIntervalMs; }

  // Server thread. Answers request on its connection after the fault rules.
  // body: for answers whose class does not write its own body, the body to
  // carry (any length; 8192 bytes and more go after the head); empty keeps
  // the class's own body. contentType is that body's content-type code.
  void Answer(int32_t connection, const CFLMessage& request, CFLMessageResponse& response,
              std::string_view body = {}, int32_t contentType = 1);
  // Server thread. Sends a message of the server's own (a pushed request)
  // with no fault applied. 0, or -1 for an unknown connection or a message
  // that does not encode.
  int Send(int32_t connection, CFLMessage& message, std::string_view body = {},
           int32_t contentType = 5);
  // Server thread. Bytes as they stand, with no framing and no fault: for a
  // scripted peer's answers and for broken streams. Unknown connection: none.
  void SendRaw(int32_t connection, std::string bytes);
  // Server thread. Ends a connection from the server's side at the end of
  // the loop round.
  void CloseConnection(int32_t connection);
  // Runs work on the server thread (at once when called on it); a stopped
  // server drops it. Any thread.
  void Post(std::function<void()> work);
  // Runs push(connection) on the server thread for every connection marked
  // true in marks (a derived server's record, read under RecordLock() now,
  // not when the server thread gets to it). How many, -1 when not running.
  // Any thread but the server's with RecordLock() held.
  int PushToMarked(const std::map<int32_t, bool>& marks, std::function<void(int32_t)> push);
  // Connections open now, on the server thread.
  std::vector<int32_t> ConnectionIds() const;
  // Server thread. Bytes queued on a connection and not yet written (0 for
  // an unknown one): a sender of its own paces itself by it.
  size_t QueuedBytes(int32_t connection) const;
  // Sequence numbers for the server's own requests. Any thread.
  uint32_t NextSequence() { return m_sequence.fetch_add(1) + 1; }

  // Records of the derived server: take this lock around them, then call
  // Notify so that WaitFor looks again.
  std::mutex& RecordLock() const { return m_recordLock; }
  void Notify() const;

  const std::string& Name() const { return m_name; }

 private:
  class Connection;
  using Clock = std::chrono::steady_clock;
  // How a connection ends once its queued bytes are written.
  enum class After { kStayOpen, kClose, kReset };
  struct Delayed {
    Clock::time_point due;
    int32_t connection;
    std::string bytes;
    After after;
  };

  void Run();
  void AcceptAll();
  void ReadFrom(Connection& conn);
  void WriteTo(Connection& conn);
  void Drop(int32_t connection);
  void RunPosted();
  void SendDueDelayed();
  // Bytes to the connection's send buffer; after says how it ends once
  // they are written.
  void Queue(int32_t connection, std::string bytes, After after);
  // kAnswerRaw: the rule's bytes in place of the answer wire.
  void QueueRaw(int32_t connection, const SimFaultRule& rule, std::string wire);
  // Called by a connection's parser listener.
  void Deliver(Connection& conn, CFLMessage& message, std::string_view body);
  // The first rule matching the operation, its count used up; kNone if none.
  SimFaultRule TakeFault(uint32_t operation);
  static std::string Wire(CFLMessage& message, std::string_view body, int32_t contentType);

  const std::string m_name;
  const Framing m_framing;
  platform::Thread m_thread;
  platform::SocketHandle m_listener = platform::kInvalidSocket;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopping{false};
  std::atomic<int32_t> m_port{0};
  std::atomic<uint32_t> m_sequence{0};

  // Server thread only.
  std::map<int32_t, std::unique_ptr<Connection>> m_connections;
  std::vector<Delayed> m_delayed;
  int32_t m_nextConnection = 1;
  int32_t m_nextWait = kRoundIntervalMs;

  std::mutex m_postLock;
  std::vector<std::function<void()>> m_posted;  // guarded by m_postLock

  mutable std::mutex m_recordLock;
  mutable std::condition_variable m_recorded;
  mutable uint64_t m_generation = 0;          // guarded by m_recordLock
  std::vector<SimFaultRule> m_faults;         // guarded by m_recordLock
  std::vector<SimRequestRecord> m_requests;   // guarded by m_recordLock
  int32_t m_open = 0;                         // guarded by m_recordLock
  int32_t m_accepted = 0;                     // guarded by m_recordLock
};

}  // namespace simplatform
