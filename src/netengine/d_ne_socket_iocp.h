// The completion-port back end's socket record. Its OS socket belongs to the
// engine's completion port once associated, and is closed through it, so
// that the operations started on it fail and come back to the workers.
#pragma once

#include <memory>

#include "netengine/d_ne_operation_iocp.h"
#include "netengine/d_ne_socket.h"

namespace orb {

class DNetEngineIOCP;

class DNESocketIOCP : public DNESocket {
 public:
  static constexpr int32_t kRecvBufferSize = 16384;

  DNESocketIOCP(DRef<DSocketHandler> handler, DNetEngineIOCP* engine);
  ~DNESocketIOCP() override;

  // The id lock is held for all of these.

  // TCP: sends at once when nothing is held, else queues a copy; at most one
  // send in flight. What a socket not yet served by the port (connecting,
  // or accepted and in OnAccept) cannot send at once waits in the queue. 0; -16000000 when the room is smaller than length
  // (nothing taken); -1 in a wrong state; the negated error when the rest
  // cannot be posted (the room is restored and the socket closed). UDP: a
  // datagram to the default destination, its byte count or -1.
  int32_t Send(const char* data, int32_t length);
  // UDP only: one datagram; its byte count or -1.
  int32_t SendTo(const char* data, int32_t length, const char* host, int32_t port);
  // Starts op as this socket's receive (a 16384-byte buffer the first time).
  // 0, or -1 with op deleted.
  int32_t PostRecv(std::unique_ptr<DNEOperationIOCP> op);
  // Starts op as this socket's send of its buffer. 0, or the negated error
  // with op deleted.
  int32_t PostSend(std::unique_ptr<DNEOperationIOCP> op);
  // Starts the first queued buffer as the send in flight (bytes taken while
  // connecting, or during OnAccept). 0 (also with nothing queued), or the
  // negated error.
  int32_t PostQueuedSend();
  // Hands the OS socket to the engine's port under this record's id.
  int32_t Associate(bool datagram);
  void CloseOsSocket() override;

 private:
  DNetEngineIOCP* const m_engine;
  bool m_associated = false;
};

}  // namespace orb
