// The completion-port back end, the one the system runs: overlapped-style
// operations on one completion port served by a pool of worker threads that
// deliver OnAccept and OnRecv. Per socket at most one receive, one send and
// (for a listener) one accept are outstanding, so one socket's OnRecv calls
// never overlap and keep the order of the data.
#pragma once

#include <memory>
#include <vector>

#include "base/d_runner.h"
#include "netengine/d_ne_operation_iocp.h"
#include "netengine/d_ne_socket_iocp.h"
#include "netengine/d_net_engine_backend.h"
#include "platform/completion_port.h"

namespace orb {

class DNetEngineIOCP : public DNetEngineBackend {
 public:
  DNetEngineIOCP();
  ~DNetEngineIOCP() override;

  // Owner. The base start, the port and `threads` workers. 0, -1 when the
  // base cannot start, or the negated error of the port.
  int32_t Start(int32_t maxSockets, int32_t threads) override;
  // Owner. Closes every socket, closes the port, joins the workers once
  // they have handed out every completion left, then the base Stop (one
  // OnClose per remaining socket). 0.
  int32_t Stop() override;
  int32_t CreateSocket(DRef<DSocketHandler> handler, int32_t* error) override;
  // -1 without a record; the record's Listen failure; the failure to post
  // the first accept; 0.
  int32_t Listen(int32_t sid, const char* host, int32_t port) override;
  // -10000000 without a record, in a state other than 1, or when the host
  // does not resolve; the negated error of the socket or of starting the
  // connect (the record then keeps state 4 and its socket: close it); 0.
  // Success is never reported; a failure or the time-out arrives as OnClose.
  int32_t Connect(int32_t sid, const char* host, int32_t port, int32_t timeoutMs) override;
  // -1 without a record, the record's OpenUdp failure, or 0.
  int32_t OpenUdp(int32_t sid, const char* localHost, int32_t localPort, const char* remoteHost,
                  int32_t remotePort) override;
  // -14000000 without a record, else DNESocketIOCP::Send / SendTo.
  int32_t Send(int32_t sid, const char* data, int32_t length) override;
  int32_t SendTo(int32_t sid, const char* data, int32_t length, const char* host,
                 int32_t port) override;

  platform::CompletionPort& Port() { return *m_port; }

 private:
  using Runner = DRunner<DNetEngineIOCP>;

  int32_t WorkerLoop(DThread* runner);
  void HandleCompletion(const platform::Completion& done, std::unique_ptr<DNEOperationIOCP> op);
  void HandleFailure(const platform::Completion& done, std::unique_ptr<DNEOperationIOCP> op);
  void CompleteRecv(int32_t sid, std::unique_ptr<DNEOperationIOCP> op, int32_t bytes);
  void CompleteSend(int32_t sid, std::unique_ptr<DNEOperationIOCP> op, int32_t bytes);
  void CompleteAccept(int32_t listenSid, std::unique_ptr<DNEOperationIOCP> op);
  void CompleteConnect(int32_t sid, std::unique_ptr<DNEOperationIOCP> op);
  // Listener's id lock held: reserves the next connection's id and starts
  // the accept. 0, or the error (-15000000 when no id is free).
  int32_t PostAccept(DNESocketIOCP* listener, int32_t listenSid);
  // Listener's id lock held: state 2 posts the next accept; any other state
  // but 10 ends the listener.
  void ContinueListener(DNESocket* listener, int32_t listenSid);
  // A record in state 1 (an id reserved for a connection still to come);
  // may be called with a listener's id lock held.
  bool IsIdle(int32_t sid);
  // Hands out the completions nobody waits for any more (after the workers
  // ended), deleting their operations.
  void DrainPort();

  std::unique_ptr<platform::CompletionPort> m_port;
  std::vector<std::unique_ptr<Runner>> m_workers;
};

}  // namespace orb
