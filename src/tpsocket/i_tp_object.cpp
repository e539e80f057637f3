/*
 * Holds what the socket objects have in common: one socket, a lock, a receive buffer and queues of
 * rows waiting to be sent. QueueRow appends a row from the pool, and WriteHeadRow sends the front
 * one and tells its caller what became of it. The setters and the select helpers take the lock
 * themselves. The helpers from OpenTarget down work on the same members without taking it, so
 * their callers must hold it.
 */
#include "tpsocket/i_tp_object.h"

#include <new>

#include "platform/socket_error.h"
#include "tpsocket/tp_address.h"

ITPObject::ITPObject(ITPListener* listener, int object_id, CNewMutex* lock)
    : m_listener(listener),
      m_lock(lock != nullptr ? lock : new CNullMutex),
      m_objectId(object_id),
      m_recvBuf(new char[kDefaultRecvBufferLen]) {
  // Keeps a shared lock alive as long as this object, paired with the Release that ends the
  // destructor.
  m_lock->AddRef();
  platform::ClearAddress(&m_targetAddr);
  platform::ClearAddress(&m_localAddr);
}

ITPObject::~ITPObject() {
  // The class destructors have closed the object; what is left is released
  // without any callback.
  ReleaseRows(&m_sendQueue);
  for (auto& entry : m_clientQueues) ReleaseRows(&entry.second);
  m_clientQueues.clear();
  m_peers.clear();
  m_lock->Release();
}

int ITPObject::RemoveClient(int) { return kTPNotOffered; }
int ITPObject::Listen(const char*, int) { return kTPNotOffered; }
int ITPObject::SetAddress(const char*, int, const char*, int) { return kTPNotOffered; }
int ITPObject::Connect(const char*, int) { return kTPNotOffered; }
int ITPObject::CloseSocket() { return 0; }

// One queue serves every key here, so the argument is ignored.
TPSendQueue* ITPObject::GetSendQueue(int) { return &m_sendQueue; }

int ITPObject::ClearSendQueue() {
  Lock lock(*m_lock);
  ReleaseRows(&m_sendQueue);
  return 0;
}

int ITPObject::FillFdSet(int* highest, platform::SocketSet* read, platform::SocketSet* write) {
  Lock lock(*m_lock);
  if (m_socket < 0) return 0;
  if (read != nullptr) read->Add(m_socket);
  if (write != nullptr) write->Add(m_socket);
  // The highest is only ever raised, so several objects can be added to the same sets in turn.
  if (highest != nullptr && m_socket > *highest) *highest = m_socket;
  return 0;
}

int ITPObject::HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet* write,
                          bool*) {
  Lock lock(*m_lock);
  if (ready == nullptr || m_socket < 0) return 0;
  // No data moves here, the object only takes its own share off the count: a ready of 2 with the
  // socket in both sets ends at 0.
  if (read != nullptr && read->Contains(m_socket)) --*ready;
  if (*ready > 0 && write != nullptr && write->Contains(m_socket)) --*ready;
  return 0;
}

int ITPObject::SetBufferSize(int type, int size) {
  Lock lock(*m_lock);
  if (size < 0) return kTPNegativeSize;
  if (type == kBufferTypeSend) {
    // Only remembered here; ApplyBufferSizes hands it to a socket later.
    m_sendBufSize = size;
  } else if (type == kBufferTypeRecv) {
    m_recvBufSize = size;
  } else {
    return -1;
  }
  return 0;
}

int ITPObject::SetPollTimeout(int seconds, int microseconds) {
  Lock lock(*m_lock);
  if (seconds < 0 || microseconds < 0) return -1;
  m_pollSec = seconds;
  m_pollUsec = microseconds;
  return 0;
}

int ITPObject::SetRecvBufferLen(int len) {
  Lock lock(*m_lock);
  if (len < 1 || len > kMaxRecvBufferLen) return -1;
  // The new buffer is allocated before the old one goes, so a failure leaves the old buffer and
  // length in use. Bytes in the old buffer are not carried over.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[len]);
  if (!buffer) return kTPNegativeSize;
  m_recvBuf = std::move(buffer);
  m_recvBufLen = len;
  return 0;
}

int ITPObject::GetPeerCount() {
  Lock lock(*m_lock);
  return static_cast<int>(m_peers.size());
}

int ITPObject::GetLocalAddress(platform::SocketAddress* out) {
  Lock lock(*m_lock);
  if (m_socket < 0 || out == nullptr) return -1;
  return platform::SocketGetLocalAddress(m_socket, out) == 0 ? 0 : -1;
}

int ITPObject::SetAddressAndConnect(const char* local_host, int local_port,
                                    const char* remote_host, int remote_port) {
  {
    // The inner scope lets go of the lock before the virtual Connect runs.
    Lock lock(*m_lock);
    if (local_port == 0) {
      platform::ClearAddress(&m_localAddr);
    } else {
      if (local_host == nullptr) {
        platform::SocketAddress remote;
        if (TPStrToAddr(remote_host, remote_port, &remote) != 0) return -1;
        // The wildcard address must be of the remote's family, since a socket of one family cannot
        // bind an address of the other.
        local_host = platform::AddressFamily(remote) == platform::kFamilyInet ? "0.0.0.0" : "::";
      }
      if (TPStrToAddr(local_host, local_port, &m_localAddr) != 0) return -1;
    }
  }
  return Connect(remote_host, remote_port);
}

bool ITPObject::OpenTarget(const char* host, int port, int type) {
  if (TPStrToAddr(host, port, &m_targetAddr) != 0) return false;
  // An open socket is kept, and only the target address changes.
  if (m_socket >= 0) return true;
  const int s = platform::SocketCreate(platform::AddressFamily(m_targetAddr), type, false);
  if (s < 0) return false;
  m_socket = s;
  return true;
}

// The bytes are not copied, so the caller must keep them until the row is written or released.
int ITPObject::QueueRow(TPSendQueue* queue, int key, int socket, const char* data, int len) {
  if (len < 0 || (data == nullptr && len > 0)) return -1;
  DataRow* row = m_rowPool.Get();
  // A row from the pool has count 0, and this first reference belongs to the queue.
  row->AddRef();
  // Numbers run up to kSequenceWrap - 1 and then restart at 1: with a wrap of 100, 99 is followed
  // by 1.
  m_rowSeq = m_rowSeq + 1 >= kSequenceWrap ? 1 : m_rowSeq + 1;
  row->m_key = key;
  row->m_data = data;
  row->m_len = len;
  row->m_socket = socket;
  row->m_partial = 0;
  row->m_sequence = m_rowSeq;
  queue->push_back(row);
  return row->m_sequence;
}

// The queue must not be empty. With stream set a short write counts as progress, while a datagram
// must go out whole.
ITPObject::RowWrite ITPObject::WriteHeadRow(TPSendQueue* queue, bool stream) {
  DataRow* row = queue->front();
  const int sent = SendNow(row->m_key, row->m_data, row->m_len);
  if (sent >= 0 && (stream ? sent >= row->m_len : sent == row->m_len)) {
    // Popped before the callback, so a listener that clears the queue cannot release this row a
    // second time.
    queue->pop_front();
    if (m_listener != nullptr) m_listener->onSendDone(m_objectId, row->m_key, row->m_sequence, 0);
    row->Release();
    return RowWrite::kSent;
  }
  if (!stream) {
    // A datagram either goes or waits for room; one the system refuses for
    // good, or whose peer is gone, would hold back the queue forever.
    const bool waits = sent >= 0 || sent == -platform::kWsaEWouldBlock ||
                       sent == -platform::kWsaENoBufs || sent == -platform::kWsaEIntr;
    if (waits) return RowWrite::kFailed;
    // A dropped datagram gets no onSendDone, so the caller learns of it only through kDropped.
    queue->pop_front();
    row->Release();
    return RowWrite::kDropped;
  }
  // Nothing went out, so the row stays at the front unchanged for another try.
  if (sent <= 0) return RowWrite::kFailed;
  // The bytes are on the wire: the row always moves on past them.
  row->m_data += sent;
  // After 400 of 1000 bytes, the row points 400 bytes further on and has 600 left.
  row->m_len -= sent;
  row->m_partial = 1;
  if (m_listener == nullptr) return RowWrite::kPartial;
  // The row is not touched after this call, as the listener may have emptied the queue.
  const int verdict = m_listener->onSendDone(m_objectId, row->m_key, row->m_sequence, sent);
  return verdict == 1 ? RowWrite::kAbandon : RowWrite::kPartial;
}

int ITPObject::CloseSocketAndRows() {
  const int result = CloseOwnSocket();
  ReleaseRows(&m_sendQueue);
  return result;
}

int ITPObject::CloseOwnSocket() {
  // Counts every call, even with no socket open, so a changed value shows that a close was asked
  // for in between.
  ++m_closeCount;
  if (m_socket < 0) return 0;
  const int result = platform::SocketClose(m_socket);
  m_socket = -1;
  return result;
}

void ITPObject::ReleaseRows(TPSendQueue* queue) {
  TPSendQueue rows;
  // Emptied by the swap before the first Release, so the queue never holds a row that was given
  // up.
  rows.swap(*queue);
  for (DataRow* row : rows) row->Release();
}

void ITPObject::ReleaseUnstartedRows(TPSendQueue* queue) {
  TPSendQueue kept;
  TPSendQueue rows;
  rows.swap(*queue);
  for (DataRow* row : rows) {
    // The peer already has the start of this message, so its rest must still follow. Kept rows
    // stay in order.
    if (row->m_partial != 0) {
      kept.push_back(row);
    } else {
      row->Release();
    }
  }
  queue->swap(kept);
}

void ITPObject::ApplyBufferSizes(int socket) {
  // A size of 0 leaves the system's own setting.
  if (m_recvBufSize > 0) platform::SocketSetOption(socket, platform::kSocketRecvBuffer, m_recvBufSize);
  if (m_sendBufSize > 0) platform::SocketSetOption(socket, platform::kSocketSendBuffer, m_sendBufSize);
}

int ITPObject::SelectOnce(platform::SocketSet* read, platform::SocketSet* write,
                          platform::SocketSet* except) {
  const platform::SelectTimeout timeout{m_pollSec, m_pollUsec};
  return platform::SocketSelect(read, write, except, &timeout);
}

void ITPObject::CallOnClose(int key) {
  if (m_listener == nullptr) return;
  // The lock must be held on entry. Another thread may change the object during the callback, so
  // the caller has to check its state again afterwards.
  m_lock->Unlock();
  m_listener->onClose(m_objectId, key);
  m_lock->Lock();
}

int ITPObject::CallOnConnect(int key, const platform::SocketAddress& peer) {
  // Without a listener nobody can accept the peer, so the answer is a refusal.
  if (m_listener == nullptr) return -1;
  char host[platform::kHostTextSize] = "";
  int port = 0;
  // The address is turned into text while the lock is still held, so the callback gets a local
  // copy.
  TPAddrToStr(peer, host, sizeof host, &port);
  m_lock->Unlock();
  const int verdict = m_listener->onConnect(m_objectId, key, host, port);
  m_lock->Lock();
  return verdict;
}
