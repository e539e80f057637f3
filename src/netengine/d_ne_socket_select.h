// The select back end's socket record: besides the base record, the items
// read ahead while a handler call for the socket runs on another select
// thread, and the connections accepted ahead while the listener's OnAccept
// runs. All operations are called with the id lock held.
#pragma once

#include <deque>

#include "netengine/d_ne_socket.h"
#include "netengine/d_net_address.h"

namespace orb {

class DNetEngineBackend;

class DNESocketSelect : public DNESocket {
 public:
  static constexpr int32_t kTcpReadSize = 8192;
  static constexpr int32_t kDatagramSize = 1500;
  // Connect: the connection failed at once (a refusal on loopback); the
  // socket is kept in state 4 and the back end closes it like a failed
  // connect, so the caller learns it through OnClose.
  static constexpr int32_t kConnectFailedAtOnce = 1;

  struct ReceivedItem {
    char host[kNetHostTextSize];
    int32_t port;
    DRef<DBuffer> buffer;
  };
  struct PendingAccept {
    char host[kNetHostTextSize];
    int32_t port;
    platform::SocketHandle socket;
  };

  DNESocketSelect(DRef<DSocketHandler> handler, DNetEngineBackend* engine);
  // Closes the sockets of connections accepted ahead and not handed out.
  ~DNESocketSelect() override;

  // State 1 only. 0 (state 5 connected, or 4 in progress),
  // kConnectFailedAtOnce, -1 (wrong state, no address, a failing call), or
  // the negated error of the socket's creation.
  int32_t Connect(const char* host, int32_t port);
  // State 1 only: takes an accepted socket, non-blocking; state 5. 0 or -1.
  int32_t Attach(platform::SocketHandle s);
  // UDP: a datagram to the default destination, its result. TCP (4, 5, 6):
  // -16000000 when the room is short (nothing sent or queued); otherwise
  // sends what it can at once when nothing is queued and queues a copy of
  // the rest; 0. Other states: -1.
  int32_t Send(const char* data, int32_t length);
  // UDP only: one datagram to host and port, its byte count or -1.
  int32_t SendTo(const char* data, int32_t length, const char* host, int32_t port);
  // Sends queued bytes until the socket would block; send errors are left
  // for the failing read to find. 0, -1 in a wrong state.
  int32_t FlushSendQueue();
  // One read: TCP up to 8192 bytes (host "", port -1), UDP one datagram
  // (the sender's text and port). The count; 0 when nothing was there (an
  // empty or an oversized datagram, which is dropped and counted); -1 when
  // the peer closed or the read failed.
  int32_t ReadFromSocket(char* host, int32_t* port, DRef<DBuffer>* buffer);
  // States 5 and 7: the first item read ahead, else a read; -1 once the
  // items are handed out and a read ahead found the end.
  int32_t GetReceived(char* host, int32_t* port, DRef<DBuffer>* buffer);
  // States 6 and 8: a read into the receive queue; its result.
  int32_t ReadAhead();
  // Accepts one connection: the new socket and the peer, or -1.
  int32_t AcceptOne(char* host, int32_t* port);
  // State 3: accepts one connection into the accept queue. 0 or -1.
  int32_t AcceptAhead();
  // State 2: the first connection accepted ahead, else AcceptOne.
  int32_t GetAccepted(char* host, int32_t* port);

  // Something read ahead is still to be handed out (bytes, or the end).
  bool HasReadAhead() const { return !m_recvQueue.empty() || m_peerEnded; }
  bool HasAcceptAhead() const { return !m_acceptQueue.empty(); }

  std::deque<ReceivedItem> m_recvQueue;
  std::deque<PendingAccept> m_acceptQueue;
  // A read ahead found the peer's end (or an error): the items queued
  // before it are delivered first, then the socket closes.
  bool m_peerEnded = false;

 private:
  int32_t WrongState();

  DNetEngineBackend* const m_engine;
};

}  // namespace orb
