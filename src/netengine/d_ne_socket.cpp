/*
 * Holds one operating-system socket as a TCP stream, a TCP listener or a UDP socket. Listen and
 * OpenUdp start only from the idle state, resolve the address first because its family decides
 * which socket to create, and move the state on as their last step. A failed bind or listen closes
 * the socket and leaves the object idle. Stream sends are only judged here, while datagrams go out
 * directly.
 */
#include "netengine/d_ne_socket.h"

#include "netengine/d_net_address.h"
#include "netengine/d_net_engine_backend.h"

namespace orb {

DRef<DBuffer> DNECopyBuffer(const void* data, int32_t length) {
  DRef<DBuffer> copy(new DBuffer(data, length));
  copy->WipeOnRelease();
  return copy;
}

DNESocket::DNESocket(DRef<DSocketHandler> handler) : m_handler(std::move(handler)) {}

DNESocket::~DNESocket() {
  if (m_socket != platform::kInvalidSocket) {
    platform::SocketClose(m_socket);
    m_socket = platform::kInvalidSocket;
  }
}

void DNESocket::CloseOsSocket() {
  if (m_socket == platform::kInvalidSocket) return;
  platform::SocketClose(m_socket);
  m_socket = platform::kInvalidSocket;
}

// Sets m_socket and m_family only on success, so a failed create leaves nothing to close. An
// earlier socket would be overwritten unclosed; the callers here rule that out with their idle
// check.
int32_t DNESocket::CreateOsSocket(int32_t protocol, int32_t family) {
  int32_t type;
  if (protocol == kNEProtoTcp) {
    type = platform::kSocketStream;
  } else if (protocol == kNEProtoUdp) {
    type = platform::kSocketDatagram;
  } else {
    return -1;
  }
  // Created non-blocking in one call: a socket that cannot be made
  // non-blocking is never handed out.
  const int32_t s = platform::SocketCreate(family, type, true);
  if (s < 0) return s;
  m_socket = s;
  m_family = family;
  // The keep-alive wish is kept in m_keepAlive and applied once a TCP socket exists; UDP sockets
  // skip it.
  if (protocol == kNEProtoTcp && m_keepAlive) ApplyKeepAlive();
  return 0;
}

void DNESocket::ApplyKeepAlive() {
  // Without it a dead peer is noticed only by what the protocol above
  // notices; a refusal leaves the socket usable.
  if (m_socket != platform::kInvalidSocket) {
    platform::SocketSetOption(m_socket, platform::kSocketKeepAlive, m_keepAlive ? 1 : 0);
  }
}

int32_t DNESocket::Listen(const char* host, int32_t port) {
  if (m_state != kNESockIdle) return -1;
  platform::SocketAddress addr;
  if (DNetResolveAddress(host, port, &addr) != 0) return -1;
  int32_t rc = CreateOsSocket(kNEProtoTcp, platform::AddressFamily(addr));
  if (rc != 0) return rc;
  rc = platform::SocketBind(m_socket, addr);
  if (rc == 0) rc = platform::SocketListen(m_socket, kNEListenBacklog);
  if (rc != 0) {
    CloseOsSocket();
    return rc;
  }
  m_state = kNESockListening;
  return 0;
}

int32_t DNESocket::OpenUdp(const char* localHost, int32_t localPort, const char* remoteHost,
                           int32_t remotePort) {
  if (m_state != kNESockIdle) return -1;
  platform::SocketAddress local;
  if (DNetResolveAddress(localHost, localPort, &local) != 0) return -1;
  int32_t rc = CreateOsSocket(kNEProtoUdp, platform::AddressFamily(local));
  if (rc != 0) return rc;
  rc = platform::SocketBind(m_socket, local);
  if (rc != 0) {
    CloseOsSocket();
    return rc;
  }
  if (remoteHost != nullptr && remoteHost[0] != '\0') {
    if (!m_udpDestination) m_udpDestination = std::make_unique<platform::SocketAddress>();
    platform::ClearAddress(m_udpDestination.get());
    platform::SocketAddress remote;
    // An unresolved remote does not fail the open. The length is written only on success, and
    // SendToDestination returns -1 while it is not positive.
    if (DNetResolveAddress(remoteHost, remotePort, &remote) == 0) {
      *m_udpDestination = remote;
      m_udpDestinationLength = remote.length;
    }
  }
  m_state = kNESockUdpOpen;
  return 0;
}

int32_t DNESocket::SendToDestination(const char* data, int32_t length) {
  if (!m_udpDestination || m_udpDestinationLength <= 0 || length < 0) return -1;
  const int32_t sent = platform::SocketSendTo(m_socket, data, length, *m_udpDestination);
  return sent >= 0 ? sent : -1;
}

// Gives 1 when the bytes may be queued, 0 when there is nothing to queue, and a negative code
// otherwise. It is all or nothing: with room for 100 bytes, 100 give 1 and 101 give
// kNESendQueueFull. The room is only read here, so the caller has to account for what it queues.
int32_t DNESocket::AdmitStreamSend(const char* data, int32_t length) const {
  if (length < 0 || (length > 0 && data == nullptr)) return -1;
  if (m_sendRoom < length) return kNESendQueueFull;
  // Queued, an empty send's 0-byte completion would read as a broken
  // connection.
  return length == 0 ? 0 : 1;
}

int32_t DNESocket::SendDatagram(const char* data, int32_t length, const char* host,
                                int32_t port) {
  platform::SocketAddress to;
  if (length < 0 || DNetResolveAddress(host, port, &to) != 0) return -1;
  const int32_t sent = platform::SocketSendTo(m_socket, data, length, to);
  return sent >= 0 ? sent : -1;
}

int32_t DNESocket::GetAddresses(char* localHost, int32_t localHostSize, int32_t* localPort,
                                char* peerHost, int32_t peerHostSize, int32_t* peerPort) {
  if (m_socket == platform::kInvalidSocket) return -1;
  platform::SocketAddress local, peer;
  if (platform::SocketGetLocalAddress(m_socket, &local) != 0) return -1;
  DNetAddressToText(local, localHost, localHostSize, localPort);
  // Without a connected peer, as on a listener, this returns -1 although the local outputs are
  // already filled.
  if (platform::SocketGetPeerAddress(m_socket, &peer) != 0) return -1;
  DNetAddressToText(peer, peerHost, peerHostSize, peerPort);
  return 0;
}

}  // namespace orb
