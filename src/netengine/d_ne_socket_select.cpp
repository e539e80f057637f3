/*
 * Moves connections, bytes and datagrams between non-blocking OS sockets and one record's queues.
 * Send writes straight to the socket while nothing is queued; what is left over waits in
 * m_sendQueue until FlushSendQueue sends it. Input passes through ReadFromSocket, either directly
 * from GetReceived or, while a handler call runs, through ReadAhead into m_recvQueue, which
 * GetReceived empties before it reads again. AcceptAhead and GetAccepted split accepting in the
 * same way. m_state decides which calls are allowed, but ReadFromSocket and AcceptOne leave that
 * check to their callers.
 */
#include "netengine/d_ne_socket_select.h"


#include "base/d_logger.h"
#include "base/d_str.h"
#include "netengine/d_net_engine_backend.h"

namespace orb {

namespace {

constexpr char kLogFile[] = "DNESocketSelect.cpp";
constexpr char kLogModule[] = "orb";

}  // namespace

DNESocketSelect::DNESocketSelect(DRef<DSocketHandler> handler, DNetEngineBackend* engine)
    : DNESocket(std::move(handler)), m_engine(engine) {}

// GetAccepted pops an entry when it hands the socket over, so what is still queued here belongs to
// this record alone. The listening socket itself is left to the base destructor.
DNESocketSelect::~DNESocketSelect() {
  for (PendingAccept& pending : m_acceptQueue) platform::SocketClose(pending.socket);
}

// Returns the failure code so that callers can refuse in one statement. __LINE__ is the same for
// all of them, so only the state tells the log entries apart.
int32_t DNESocketSelect::WrongState() {
  DLogger::Core().Log(kLogFile, __LINE__, kLogModule, kLogError, "wrong state %d", m_state);
  return kNEFailed;
}

int32_t DNESocketSelect::Connect(const char* host, int32_t port) {
  if (m_state != kNESockIdle) return WrongState();
  platform::SocketAddress remote;
  if (DNetResolveAddress(host, port, &remote) != 0) return kNEFailed;
  const int32_t created = CreateOsSocket(kNEProtoTcp, platform::AddressFamily(remote));
  if (created != 0) return created;
  const int32_t rc = platform::SocketConnect(m_socket, remote);
  if (rc == 0) {
    m_state = kNESockConnected;
    return 0;
  }
  // Linux reports a connect in progress as EINPROGRESS, Windows as
  // WSAEWOULDBLOCK.
  if (rc == -platform::kWsaEInProgress || rc == -platform::kWsaEWouldBlock) {
    m_state = kNESockConnecting;
    return 0;
  }
  if (platform::IsConnectionFailure(-rc)) {
    m_state = kNESockConnecting;
    return kConnectFailedAtOnce;
  }
  // The state is still 1 and no OS socket is kept, so the record can take another Connect.
  CloseOsSocket();
  return kNEFailed;
}

// s is stored only once it is non-blocking; after -1 the record holds nothing and s is still the
// caller's to close.
int32_t DNESocketSelect::Attach(platform::SocketHandle s) {
  if (m_state != kNESockIdle) return WrongState();
  if (platform::SocketSetNonBlocking(s, true) != 0) {
    DLogger::Core().Log(kLogFile, __LINE__, kLogModule, kLogError, "set nonblock falied");
    return kNEFailed;
  }
  m_socket = s;
  m_state = kNESockConnected;
  return 0;
}

int32_t DNESocketSelect::Send(const char* data, int32_t length) {
  if (IsUdp()) return SendToDestination(data, length);
  if (!TakesStreamSend()) return WrongState();
  const int32_t admitted = AdmitStreamSend(data, length);
  if (admitted <= 0) return admitted;
  int32_t done = 0;
  // Sending directly past queued bytes would reorder the stream, so the queue must be empty first.
  if (m_sendQueue.empty() && m_state != kNESockConnecting) {
    const int32_t sent = platform::SocketSend(m_socket, data, length);
    if (sent == length) return 0;
    // A failed send counts as nothing sent, and the whole buffer is queued. If the socket takes
    // 6000 of 10000 bytes, done is 6000, 4000 bytes are queued and an untouched room of 262144
    // falls to 258144.
    done = sent > 0 ? sent : 0;
  }
  m_sendQueue.push_back(DNECopyBuffer(data + done, length - done));
  m_sendRoom -= length - done;
  return 0;
}

int32_t DNESocketSelect::SendTo(const char* data, int32_t length, const char* host,
                                int32_t port) {
  if (!IsUdp()) return WrongState();
  return SendDatagram(data, length, host, port);
}

// Gives room back as bytes leave, so m_sendRoom grows by exactly what the system took. A partial
// send ends the pass and m_frontOffset remembers the place: with 1500 of 4000 bytes sent, the next
// pass starts at offset 1500 with 2500 remaining.
int32_t DNESocketSelect::FlushSendQueue() {
  if (!TakesStreamSend()) return WrongState();
  while (!m_sendQueue.empty()) {
    DBuffer* front = m_sendQueue.front().Get();
    const int32_t remaining = front->GetSize() - m_frontOffset;
    const int32_t sent =
        platform::SocketSend(m_socket, front->GetData() + m_frontOffset, remaining);
    if (sent < 0) return 0;  // would block, or broken: the read finds out
    m_sendRoom += sent;
    if (sent < remaining) {
      m_frontOffset += sent;
      return 0;
    }
    // The offset belongs to the first buffer only and must be zero before the next one becomes
    // first.
    m_frontOffset = 0;
    m_sendQueue.pop_front();
  }
  return 0;
}

// The state picks the branch: 5 and 6 read the stream, any other state is read as a datagram
// socket. The outputs are written only when the count is positive.
int32_t DNESocketSelect::ReadFromSocket(char* host, int32_t* port, DRef<DBuffer>* buffer) {
  if (m_state == kNESockConnected || m_state == kNESockDelivering) {
    DRef<DBuffer> data(new DBuffer(kTcpReadSize));
    const int32_t n = platform::SocketRecv(m_socket, data->GetData(), kTcpReadSize);
    if (n == -platform::kWsaEWouldBlock) return 0;
    // On a stream, zero bytes mean the peer has closed, so 0 becomes a failure here, while an
    // empty datagram below is merely ignored.
    if (n <= 0) return kNEFailed;
    data->SetSize(n);
    // Received bytes may carry a secret (a device password in an answer);
    // only what was written is wiped, so the cost follows the bytes read.
    data->WipeUsedOnRelease();
    host[0] = '\0';
    *port = -1;
    *buffer = std::move(data);
    return n;
  }
  DRef<DBuffer> data(new DBuffer(kDatagramSize));
  platform::SocketAddress from;
  const int32_t n = platform::SocketRecvFrom(m_socket, data->GetData(), kDatagramSize, &from);
  if (n == -platform::kWsaEWouldBlock) return 0;
  if (n == -platform::kWsaEMsgSize) {
    // One datagram too long, from anyone: dropped, the socket goes on.
    data->WipeOnRelease();
    m_engine->CountDroppedDatagram();
    return 0;
  }
  if (n < 0) return kNEFailed;
  if (n == 0) return 0;
  data->SetSize(n);
  data->WipeUsedOnRelease();
  // Set beforehand so that a sender address that cannot be made into text leaves an empty host.
  host[0] = '\0';
  *port = 0;
  DNetAddressToText(from, host, kNetHostTextSize, port);
  *buffer = std::move(data);
  return n;
}

int32_t DNESocketSelect::GetReceived(char* host, int32_t* port, DRef<DBuffer>* buffer) {
  if (m_state != kNESockConnected && m_state != kNESockUdpOpen) return WrongState();
  // Items read ahead are older than anything still in the socket, so they go out first to keep the
  // order.
  if (!m_recvQueue.empty()) {
    ReceivedItem& item = m_recvQueue.front();
    DStrCopy(host, item.host, kNetHostTextSize);
    *port = item.port;
    *buffer = std::move(item.buffer);
    // item refers into the queue, so its fields must be taken out before the pop.
    m_recvQueue.pop_front();
    return (*buffer)->GetSize();
  }
  if (m_peerEnded) return kNEFailed;
  return ReadFromSocket(host, port, buffer);
}

// Queues only a positive count. The end is reported by the -1 alone; m_peerEnded is not set here.
int32_t DNESocketSelect::ReadAhead() {
  if (m_state != kNESockDelivering && m_state != kNESockUdpDelivering) return WrongState();
  ReceivedItem item;
  const int32_t n = ReadFromSocket(item.host, &item.port, &item.buffer);
  if (n > 0) m_recvQueue.push_back(std::move(item));
  return n;
}

// The new socket is the caller's to keep or close. A peer address without a text form does not
// fail the accept: host stays empty.
int32_t DNESocketSelect::AcceptOne(char* host, int32_t* port) {
  platform::SocketAddress peer;
  const int32_t s = platform::SocketAccept(m_socket, &peer);
  if (s < 0) return kNEFailed;
  host[0] = '\0';
  *port = 0;
  DNetAddressToText(peer, host, kNetHostTextSize, port);
  return s;
}

int32_t DNESocketSelect::AcceptAhead() {
  if (m_state != kNESockAccepting) return WrongState();
  PendingAccept pending;
  pending.socket = AcceptOne(pending.host, &pending.port);
  if (pending.socket < 0) return kNEFailed;
  m_acceptQueue.push_back(pending);
  return 0;
}

int32_t DNESocketSelect::GetAccepted(char* host, int32_t* port) {
  if (m_state != kNESockListening) return WrongState();
  if (!m_acceptQueue.empty()) {
    // Copied, not referenced, because the entry is gone after the pop.
    const PendingAccept pending = m_acceptQueue.front();
    m_acceptQueue.pop_front();
    DStrCopy(host, pending.host, kNetHostTextSize);
    *port = pending.port;
    return pending.socket;
  }
  return AcceptOne(host, port);
}

}  // namespace orb
