/*
 * Opens an outgoing stream connection and moves bytes over it in rounds driven by the owner.
 * Connect leaves a confirmed, non-blocking socket; PushData only queues, and bytes travel when
 * Poll, PollReady or HandleRead runs, reading first and writing queued rows after. These three
 * share the inherited socket, receive buffer and queue under the lock. As the listener may close
 * or reconnect the object from a callback, they compare a stamp before touching the socket again.
 */
#include "tpsocket/tp_tcp_client.h"

#include "platform/socket_error.h"
#include "tpsocket/tp_address.h"

TPTCPClient::TPTCPClient(ITPListener* listener, int object_id)
    : ITPObject(listener, object_id, nullptr) {}

TPTCPClient::TPTCPClient(CNewMutex* lock, ITPListener* listener) : ITPObject(listener, 0, lock) {}

TPTCPClient::~TPTCPClient() {
  Lock lock(*m_lock);
  CloseSocketAndRows();
}

int TPTCPClient::SetAddress(const char* local_host, int local_port, const char* remote_host,
                            int remote_port) {
  return SetAddressAndConnect(local_host, local_port, remote_host, remote_port);
}

int TPTCPClient::Connect(const char* host, int port) {
  Lock lock(*m_lock);
  const bool fresh = m_socket < 0;
  if (!OpenTarget(host, port, platform::kSocketStream)) {
    CloseSocketAndRows();
    return -1;
  }
  // Only a socket created in this call is bound; one that was already open keeps its local
  // address, since binding it again would fail.
  if (fresh && m_localAddr.length > 0 && platform::SocketBind(m_socket, m_localAddr) != 0) {
    CloseSocketAndRows();
    return kTPBindFailed;
  }
  const int s = m_socket;
  if (platform::SocketSetNonBlocking(s, true) != 0) {
    CloseSocketAndRows();
    return kTPNonBlockFailed;
  }
  ApplyBufferSizes(s);
  const int r = platform::SocketConnect(s, m_targetAddr);
  // A connection that already stands is confirmed, not torn down.
  if (r == 0 || r == -platform::kWsaEIsConn) return s;
  if ((r != -platform::kWsaEInProgress && r != -platform::kWsaEWouldBlock) ||
      WaitForConnect(s) != 0) {
    CloseSocketAndRows();
    return -1;
  }
  return s;
}

// One select decides, so the wait is the poll time-out: 0 s and 1 µs by default, which a distant
// host will hardly answer within. No readiness in time counts as failure.
int TPTCPClient::WaitForConnect(int s) {
  platform::SocketSet read;
  platform::SocketSet write;
  platform::SocketSet except;
  read.Add(s);
  write.Add(s);
  except.Add(s);
  if (SelectOnce(&read, &write, &except) <= 0) return -1;
  if (except.Contains(s)) return -1;
  if (read.Contains(s)) {
    // Readable at once: the server spoke first, or the connection failed;
    // only a byte waiting tells the two apart.
    char byte;
    // The peek leaves the byte in the socket, so the first read still delivers it. A server that
    // accepts and closes at once without sending gives 0 and thus a failed connect.
    return platform::SocketRecv(s, &byte, 1, platform::kSocketPeek) == 1 ? 0 : -1;
  }
  if (write.Contains(s)) {
    int32_t error = -1;
    return platform::SocketGetOption(s, platform::kSocketError, &error) == 0 && error == 0 ? 0 : -1;
  }
  return -1;
}

int TPTCPClient::PushData(int key, const char* data, int len) {
  Lock lock(*m_lock);
  // With a limit of 3 and three rows waiting, the fourth is refused. Rows may be queued before
  // Connect, but a Connect that fails releases them.
  if (m_sendQueueLimit > 0 && static_cast<int>(m_sendQueue.size()) >= m_sendQueueLimit) return -1;
  return QueueRow(&m_sendQueue, key, m_socket, data, len);
}

int TPTCPClient::CloseSocket() {
  Lock lock(*m_lock);
  return CloseSocketAndRows();
}

int TPTCPClient::ClearSendQueue() {
  Lock lock(*m_lock);
  ReleaseUnstartedRows(&m_sendQueue);
  return 0;
}

int TPTCPClient::SetSendQueueLimit(int limit) {
  Lock lock(*m_lock);
  m_sendQueueLimit = limit;
  return 0;
}

bool TPTCPClient::HasQueuedRows() {
  Lock lock(*m_lock);
  return !m_sendQueue.empty();
}

int TPTCPClient::SendNow(int, const char* data, int len) {
  const int s = m_socket;
  if (s < 0) return -1;
  if (data == nullptr || len <= 0) return 0;
  return platform::SocketSend(s, data, len);
}

void TPTCPClient::DropConnection(int s) {
  // Closed before the call, so that a listener that reconnects from onClose
  // gets a fresh socket that nothing here closes afterwards.
  CloseSocketAndRows();
  CallOnClose(s);
}

// Zero received bytes, the peer's orderly close, fall through to the drop just as a real error
// does. onData runs with the lock held, whereas onClose is called with it released.
bool TPTCPClient::ReadOnce() {
  const int s = m_socket;
  const int r = platform::SocketRecv(s, m_recvBuf.get(), m_recvBufLen);
  if (r > 0) {
    if (m_listener != nullptr) m_listener->onData(m_objectId, s, m_recvBuf.get(), r);
    return true;
  }
  // A readiness that turns out empty is no reason to close.
  if (r == -platform::kWsaEWouldBlock || r == -platform::kWsaEIntr) return true;
  DropConnection(s);
  return false;
}

// A turn either returns or adds a full buffer: with 65536-byte buffers the 4 MiB share is used up
// after 64 full reads. The share is tested before a receive, so the last one may go past it.
bool TPTCPClient::ReadAvailable(int share, bool* shareUsed) {
  if (shareUsed != nullptr) *shareUsed = false;
  const SocketStamp stamp = Stamp();
  for (int taken = 0; taken < share;) {
    const int s = m_socket;
    const int r = platform::SocketRecv(s, m_recvBuf.get(), m_recvBufLen);
    if (r > 0) {
      if (m_listener != nullptr) m_listener->onData(m_objectId, s, m_recvBuf.get(), r);
      taken += r;
      // A short read found the socket empty, sparing the call that would
      // say so; a listener that closed or replaced the connection ends it.
      if (r < m_recvBufLen || !IsOpenAs(stamp)) return true;
      continue;
    }
    if (r == -platform::kWsaEWouldBlock || r == -platform::kWsaEIntr) return true;
    DropConnection(s);
    return false;
  }
  if (shareUsed != nullptr) *shareUsed = true;
  return true;
}

int TPTCPClient::WriteRows(size_t max_rows, bool* alive) {
  *alive = true;
  const int s = m_socket;
  const SocketStamp stamp = Stamp();
  int attempted = 0;
  for (; max_rows > 0 && !m_sendQueue.empty() && IsOpenAs(stamp); --max_rows) {
    ++attempted;
    const RowWrite written = WriteHeadRow(&m_sendQueue, true);
    if (written == RowWrite::kSent) continue;
    // A listener that closed or replaced the connection inside onSendDone
    // has dealt with it; the queue and socket now belong to the new one.
    if (written == RowWrite::kAbandon && IsOpenAs(stamp)) {
      ReleaseRows(&m_sendQueue);
      DropConnection(s);
      *alive = false;
    }
    // A partly written or failed row stays at the head, and the rows behind it wait to keep the
    // stream in order.
    break;
  }
  return attempted;
}

int TPTCPClient::Poll() {
  Lock lock(*m_lock);
  if (m_socket < 0) return -1;
  const int s = m_socket;
  const SocketStamp stamp = Stamp();
  platform::SocketSet read;
  platform::SocketSet write;
  read.Add(s);
  // A connected socket is writable most of the time, so watching it with an empty queue would end
  // the select at once and turn the wait into a busy loop.
  if (!m_sendQueue.empty()) write.Add(s);
  int n = SelectOnce(&read, write.Count() > 0 ? &write : nullptr, nullptr);
  if (n < 0) return -1;
  if (n == 0) return 1;
  if (read.Contains(s)) {
    --n;
    if (!ReadAvailable(kPollReadShare)) return 0;
  }
  if (n > 0 && IsOpenAs(stamp) && write.Contains(s)) {
    bool alive = true;
    // The row count is fixed beforehand, so a listener that pushes a new row from each onSendDone
    // cannot keep this loop going.
    WriteRows(m_sendQueue.size(), &alive);
  }
  return 0;
}

int TPTCPClient::PollReady() {
  Lock lock(*m_lock);
  if (m_socket < 0) return -1;
  const SocketStamp stamp = Stamp();
  bool shareUsed = false;
  if (!ReadAvailable(kPollReadShare, &shareUsed)) return 0;
  if (IsOpenAs(stamp) && !m_sendQueue.empty()) {
    bool alive = true;
    WriteRows(m_sendQueue.size(), &alive);
  }
  return shareUsed && IsOpenAs(stamp) ? kPollShareUsed : 0;
}

int TPTCPClient::HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet* write,
                            bool* event) {
  Lock lock(*m_lock);
  if (ready == nullptr || m_socket < 0 || *ready <= 0) return 0;
  const int s = m_socket;
  const SocketStamp stamp = Stamp();
  const bool readable = read != nullptr && read->Contains(s);
  if (readable) --*ready;
  const bool writable = *ready > 0 && write != nullptr && write->Contains(s);
  if (writable) --*ready;
  int result = 0;
  if (readable) {
    result = 1;
    if (!ReadOnce()) {
      if (event != nullptr) *event = true;
      return result;
    }
  }
  if (writable && IsOpenAs(stamp)) {
    bool alive = true;
    // The largest size_t sets no bound, so rows go out until the queue is empty or a write stops
    // the loop.
    result += WriteRows(static_cast<size_t>(-1), &alive);
    if (!alive && event != nullptr) *event = true;
  }
  return result;
}
