/*
 * Exchanges datagrams over one non-blocking socket that is not connected at socket level, so the
 * target is kept in m_targetAddr and passed with each send. Connect fills that address and opens
 * or keeps the socket. Poll and HandleRead hand the same receive step to the base class's datagram
 * loops, and that step checks the sender before the listener sees the data. PushData queues a row
 * under the lock, while SendNow sends at once without it.
 */
#include "tpsocket/tp_udp_client.h"

#include <cstring>

#include "platform/address_bytes.h"
#include "platform/socket_error.h"
#include "tpsocket/tp_address.h"

TPUDPClient::TPUDPClient(ITPListener* listener, int object_id)
    : ITPObject(listener, object_id, nullptr) {}

TPUDPClient::~TPUDPClient() {
  Lock lock(*m_lock);
  CloseSocketAndRows();
}

int TPUDPClient::SetAddress(const char* local_host, int local_port, const char* remote_host,
                            int remote_port) {
  return SetAddressAndConnect(local_host, local_port, remote_host, remote_port);
}

int TPUDPClient::Connect(const char* host, int port) {
  Lock lock(*m_lock);
  if (TPStrToAddr(host, port, &m_targetAddr) != 0) {
    CloseSocketAndRows();
    return -1;
  }
  const int family = platform::AddressFamily(m_targetAddr);
  if (m_socket >= 0) {
    // Already open and bound: a new target of the same family needs nothing
    // more (binding again would fail).
    platform::SocketAddress bound;
    if (platform::SocketGetLocalAddress(m_socket, &bound) == 0 &&
        platform::AddressFamily(bound) == family) {
      ApplyBufferSizes(m_socket);
      return m_socket;
    }
    // Reached when the family changed or the bound address could not be read. Only the socket is
    // closed, so queued rows stay for its successor; the failure paths release them too.
    CloseOwnSocket();
  }
  // No address reuse: a port another socket holds must fail to bind, so that
  // owners searching for a free port move on instead of sharing it.
  const int s = platform::SocketCreate(family, platform::kSocketDatagram, false);
  if (s < 0) {
    CloseSocketAndRows();
    return -1;
  }
  // Stored before the setup steps so that CloseSocketAndRows can close it when one of them fails.
  m_socket = s;
  ApplyBufferSizes(s);
  // Without a local address the bind is skipped, and the system picks a port at the first send.
  if (platform::SocketSetNonBlocking(s, true) != 0 ||
      (m_localAddr.length > 0 && platform::SocketBind(s, m_localAddr) != 0)) {
    CloseSocketAndRows();
    return -1;
  }
  return s;
}

int TPUDPClient::PushData(int key, const char* data, int len) {
  Lock lock(*m_lock);
  return QueueRow(&m_sendQueue, key, m_socket, data, len);
}

int TPUDPClient::CloseSocket() {
  Lock lock(*m_lock);
  return CloseSocketAndRows();
}

int TPUDPClient::SendNow(int, const char* data, int len) {
  // One copy of m_socket keeps the check and the send on the same number, as no lock is held here.
  const int s = m_socket;
  if (s < 0) return -1;
  if (data == nullptr || len <= 0) return 0;
  return platform::SocketSendTo(s, data, len, m_targetAddr);
}

int TPUDPClient::SetSourceFilter(SourceFilter filter) {
  Lock lock(*m_lock);
  m_filter = filter;
  return 0;
}

bool TPUDPClient::FromAccepted(const platform::SocketAddress& from) const {
  switch (m_filter) {
    case kTargetAddress:
      return TPAddrCompare(from, m_targetAddr) == 0;
    // Lengths are compared before contents, so a 4-byte host never matches a 16-byte one, and a
    // sender without host bytes (n is 0) is refused.
    case kTargetHost: {
      uint8_t a[platform::kMaxHostBytes];
      uint8_t b[platform::kMaxHostBytes];
      const int n = platform::AddressHostBytes(from, a);
      return n > 0 && n == platform::AddressHostBytes(m_targetAddr, b) &&
             std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    }
    default:
      return true;
  }
}

bool TPUDPClient::ReceiveAndReport(int* len, bool report_empty) {
  const int s = m_socket;
  platform::SocketAddress from;
  const int r = platform::SocketRecvFrom(s, m_recvBuf.get(), m_recvBufLen, &from);
  // An oversized datagram still returns true, with *len at -1, so the caller can tell it from
  // having nothing to receive.
  if (r < 0 && r != -platform::kWsaEMsgSize) return false;
  // A datagram larger than the buffer is dropped whole, never delivered cut.
  *len = r < 0 || !FromAccepted(from) ? -1 : r;
  // A refused sender also leaves *len at -1 and fails both tests. The listener gets the socket
  // number as key.
  if (*len > 0 || (*len == 0 && report_empty)) {
    if (m_listener != nullptr) m_listener->onData(m_objectId, s, m_recvBuf.get(), r);
  }
  return true;
}

int TPUDPClient::Poll() {
  return PollDatagrams([this](int* len, bool report_empty) {
    return ReceiveAndReport(len, report_empty);
  });
}

int TPUDPClient::HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet*, bool*) {
  return HandleDatagrams(ready, read, [this](int* len, bool report_empty) {
    return ReceiveAndReport(len, report_empty);
  });
}
