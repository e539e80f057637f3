// The socket engine's per-socket record: the handler, the state, the OS
// socket and the send queue. Every field is guarded by the record's id lock
// in the back end (DNetEngineBackend); the record's operations are called
// with that lock held.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "base/d_buffer.h"
#include "base/d_ref_obj.h"
#include "netengine/d_socket_handler.h"
#include "platform/socket.h"

namespace orb {

enum DNESocketState : int32_t {
  kNESockIdle = 1,            // record created, no OS socket yet
  kNESockListening = 2,       // listening, an accept outstanding
  kNESockAccepting = 3,       // a new connection is with the listener's handler
  kNESockConnecting = 4,      // connect issued, not completed
  kNESockConnected = 5,       // TCP established, a receive outstanding
  kNESockDelivering = 6,      // bytes (or the new connection) are with the handler
  kNESockUdpOpen = 7,         // UDP bound, a receive outstanding
  kNESockUdpDelivering = 8,   // a datagram is with the handler
  kNESockClosing = 9,         // closed while a handler call (3, 6 or 8) runs
  kNESockClosed = 10,         // OS socket closed, id queued for release
};

// Protocol numbers of CreateOsSocket.
constexpr int32_t kNEProtoTcp = 6;
constexpr int32_t kNEProtoUdp = 17;

constexpr int32_t kNEDefaultSendLimit = 262144;
constexpr int32_t kNEListenBacklog = 16;

class DNESocket {
 public:
  explicit DNESocket(DRef<DSocketHandler> handler);
  // Closes the OS socket when there is one, frees the destination and drops
  // the queued buffers and the handler reference.
  virtual ~DNESocket();
  DNESocket(const DNESocket&) = delete;
  DNESocket& operator=(const DNESocket&) = delete;

  // Protocol 6 a stream socket, 17 a datagram socket, of the library family
  // (2 or 23), non-blocking. 0, -1 for another protocol, or the negated
  // error (no OS socket kept). The state is not changed.
  int32_t CreateOsSocket(int32_t protocol, int32_t family);
  // Id lock held. Sets the OS socket's keep-alive to m_keepAlive, when there
  // is one.
  void ApplyKeepAlive();
  // State 1 only: resolve, create, bind, listen (backlog 16); state 2. -1
  // (wrong state, or the address does not resolve) or the negated error of
  // the failing call; on failure no OS socket is kept and the state stays 1.
  int32_t Listen(const char* host, int32_t port);
  // State 1 only: a datagram socket bound to the local address; a non-empty
  // remote host becomes the default destination. A remote that does not
  // resolve still gives 0, and later sends to the default destination fail.
  // State 7 on success.
  int32_t OpenUdp(const char* localHost, int32_t localPort, const char* remoteHost,
                  int32_t remotePort);
  // Local and peer address as numeric text (each buffer hostSize bytes) and
  // port. -1 without an OS socket or when an address cannot be read; a text
  // that cannot be made leaves that output untouched.
  int32_t GetAddresses(char* localHost, int32_t localHostSize, int32_t* localPort,
                       char* peerHost, int32_t peerHostSize, int32_t* peerPort);
  // Closes the OS socket and forgets it. Back ends that hand the socket to
  // someone else (a completion port) close it through them.
  virtual void CloseOsSocket();

  // UDP: one datagram to the default destination, or to host and port. The
  // bytes sent, or -1 (no destination, an address that does not resolve, a
  // failed send).
  int32_t SendToDestination(const char* data, int32_t length);
  int32_t SendDatagram(const char* data, int32_t length, const char* host, int32_t port);
  bool IsUdp() const { return m_state == kNESockUdpOpen || m_state == kNESockUdpDelivering; }
  // Connecting, connected or delivering: a stream send may be taken.
  bool TakesStreamSend() const {
    return m_state == kNESockConnecting || m_state == kNESockConnected ||
           m_state == kNESockDelivering;
  }
  // The checks of a stream send before any byte moves: 1 to go on, 0 for
  // an empty send (nothing to do), -1 for bad arguments, -16000000 when the
  // room is smaller than length (nothing is taken).
  int32_t AdmitStreamSend(const char* data, int32_t length) const;

  // The bytes held for sending: queued, or with the system and unconfirmed.
  int32_t HeldBytes() const { return m_sendLimit - m_sendRoom; }

  DRef<DSocketHandler> m_handler;
  int32_t m_state = kNESockIdle;
  platform::SocketHandle m_socket = platform::kInvalidSocket;
  int32_t m_sid = -1;
  int32_t m_family = platform::kFamilyInet;
  // TCP keep-alive on the stream socket, now or when it is created.
  bool m_keepAlive = false;
  std::unique_ptr<platform::SocketAddress> m_udpDestination;  // set by OpenUdp
  int32_t m_udpDestinationLength = 0;
  int32_t m_sendRoom = kNEDefaultSendLimit;
  int32_t m_sendLimit = kNEDefaultSendLimit;
  int32_t m_frontOffset = 0;  // bytes of the first queued buffer already sent
  std::deque<DRef<DBuffer>> m_sendQueue;
};

// A new counted buffer holding a copy of length bytes of a send, wiped when
// it is released. The engine cannot tell which sends carry a secret (a
// login's password), so every copy is wiped: a copy is made only for bytes
// the socket cannot take at once (still connecting, or a partial send), and
// zeroing it once more costs no more than the copy itself did.
DRef<DBuffer> DNECopyBuffer(const void* data, int32_t length);

}  // namespace orb
