/*
 * Serves many senders over one bound datagram socket, telling them apart by a key computed from
 * their address. The receive step looks the key up in m_peers, asks the listener about an unknown
 * one and stores it only after acceptance; SendNow later finds the address by that key. Listen
 * replaces just the socket, whereas CloseSocket also drops peers and queued rows.
 */
#include "tpsocket/tp_udp_server.h"

#include <cstdint>

#include "platform/address_bytes.h"
#include "platform/socket_error.h"
#include "tpsocket/tp_address.h"

TPUDPServer::TPUDPServer(ITPListener* listener, int object_id)
    : ITPObject(listener, object_id, nullptr) {}

TPUDPServer::~TPUDPServer() {
  Lock lock(*m_lock);
  CloseLocked();
}

int TPUDPServer::PeerKey(const platform::SocketAddress& addr) {
  uint8_t port[2];
  uint8_t host[platform::kMaxHostBytes];
  const int n = platform::AddressHostBytes(addr, host);
  if (n == 0 || !platform::AddressPortBytes(addr, port)) return 0;
  // Host bytes 1, 2, 3, 4 with port 5000 (bytes 0x13, 0x88) give 0x8813 + 0x04030201 = 0x04038A14.
  // Different senders can reach the same sum, so a key match alone does not identify a sender.
  // Unsigned arithmetic makes the wrap well defined.
  uint32_t key = static_cast<uint32_t>(port[0]) | static_cast<uint32_t>(port[1]) << 8;
  for (int i = 0; i < n; i += 4) {
    key += static_cast<uint32_t>(host[i]) | static_cast<uint32_t>(host[i + 1]) << 8 |
           static_cast<uint32_t>(host[i + 2]) << 16 | static_cast<uint32_t>(host[i + 3]) << 24;
  }
  return static_cast<int>(key);
}

int TPUDPServer::Listen(const char* host, int port) {
  Lock lock(*m_lock);
  CloseOwnSocket();  // queue and peers stay
  // No address reuse: a second server must not silently share the port.
  if (!OpenTarget(host != nullptr ? host : "0.0.0.0", port, platform::kSocketDatagram)) return -1;
  if (platform::SocketSetNonBlocking(m_socket, true) != 0 ||
      platform::SocketBind(m_socket, m_targetAddr) != 0) {
    CloseOwnSocket();
    return -1;
  }
  ApplyBufferSizes(m_socket);
  return m_socket;
}

int TPUDPServer::RemoveClient(int key) {
  Lock lock(*m_lock);
  // A removed sender is unknown again, so its next reported datagram goes through CallOnConnect
  // once more.
  return m_peers.erase(key) > 0 ? 0 : kTPNoSuchPeer;
}

int TPUDPServer::PushData(int key, const char* data, int len) {
  Lock lock(*m_lock);
  return QueueRow(&m_sendQueue, key, m_socket, data, len);
}

int TPUDPServer::CloseSocket() {
  Lock lock(*m_lock);
  return CloseLocked();
}

// The caller holds m_lock.
int TPUDPServer::CloseLocked() {
  m_peers.clear();
  return CloseSocketAndRows();
}

int TPUDPServer::SendNow(int key, const char* data, int len) {
  auto it = m_peers.find(key);
  if (it == m_peers.end()) return kTPNoSuchPeer;
  if (data == nullptr || len <= 0) return 0;
  return platform::SocketSendTo(m_socket, data, len, it->second.m_addr);
}

bool TPUDPServer::ReceiveAndReport(int* len, bool report_empty) {
  const int s = m_socket;
  platform::SocketAddress from;
  const int r = platform::SocketRecvFrom(s, m_recvBuf.get(), m_recvBufLen, &from);
  if (r == -platform::kWsaEMsgSize) {  // dropped whole, never delivered cut
    *len = -1;
    return true;
  }
  if (r < 0) return false;
  *len = r;
  // An empty datagram that is not to be reported leaves before the lookup, so it cannot create a
  // peer.
  if (m_listener == nullptr || (r == 0 && !report_empty)) return true;
  const int key = PeerKey(from);
  auto it = m_peers.find(key);
  if (it == m_peers.end()) {
    TPPeer peer;
    peer.m_addr = from;
    peer.m_key = key;
    // Buffer and socket state are noted before the callback, because the listener may replace the
    // one and close or reopen the other from inside it.
    const char* buffer = m_recvBuf.get();
    const SocketStamp stamp = Stamp();
    const int verdict = CallOnConnect(key, from);
    if (!IsOpenAs(stamp)) return false;  // closed or reopened meanwhile
    // A refused sender is not remembered: the listener is asked again for its next datagram.
    if (verdict != 0) return true;
    m_peers.emplace(key, peer);
    // The listener replaced the receive buffer: the datagram went with it.
    if (m_recvBuf.get() != buffer) {
      *len = -1;
      return true;
    }
  } else if (TPAddrCompare(it->second.m_addr, from) != 0) {
    return true;  // another sender with an accepted peer's key
  }
  m_listener->onData(m_objectId, key, m_recvBuf.get(), r);
  return true;
}

int TPUDPServer::Poll() {
  return PollDatagrams([this](int* len, bool report_empty) {
    return ReceiveAndReport(len, report_empty);
  });
}

int TPUDPServer::HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet*, bool*) {
  return HandleDatagrams(ready, read, [this](int* len, bool report_empty) {
    return ReceiveAndReport(len, report_empty);
  });
}
