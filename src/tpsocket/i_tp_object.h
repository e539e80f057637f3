// Base of the TP socket objects (TPUDPClient, TPUDPServer, TPTCPClient,
// TPTCPServer): non-blocking sockets driven entirely by their owner's thread,
// either each through its own select (Poll) or many through one select of
// the owner (FillFdSet, then HandleRead). They start no threads.
//
// Sends are queued without copying: PushData keeps a pointer to the caller's
// bytes, which must stay unchanged and alive until onSendDone reports the
// row with bytes_sent 0, or until the object is closed or destroyed (for a
// server's client, until the client is removed). A queue clear keeps a row
// that is partly on a TCP stream (so the stream never carries a cut
// message); its bytes stay in use until it is sent or closed. A datagram the
// system refuses for good, or whose peer is gone, is released unreported.
//
// Every operation that touches the socket, the queues or the tables holds
// the object's lock, except SendNow and GetSendQueue. With the default
// CNullMutex the owner must drive the object from one thread at a time.
#pragma once

#include <deque>
#include <memory>
#include <unordered_map>

#include "axapi/ax_mutex.h"
#include "axapi/c_new_mutex.h"
#include "platform/socket.h"
#include "platform/socket_set.h"
#include "tpsocket/data_row.h"
#include "tpsocket/i_tp_listener.h"

using TPSendQueue = std::deque<DataRow*>;  // oldest first; one reference per row

// A server's peer: its address, the accepted socket (TCP server only) and the
// key it is stored under.
struct TPPeer {
  platform::SocketAddress m_addr;
  int m_socket = -1;
  int m_key = 0;
};

// Result codes of the socket objects beside -1 (generic failure).
constexpr int kTPNegativeSize = -2;      // SetBufferSize; no memory for SetRecvBufferLen
constexpr int kTPBindFailed = -10;       // TPTCPClient local bind
constexpr int kTPNotOffered = -101;      // the class has no such operation
constexpr int kTPNoSuchPeer = -102;      // no client or peer with that key
constexpr int kTPNonBlockFailed = -103;  // switching to non-blocking mode

class ITPObject {
 public:
  static constexpr int kDefaultSocketBufferSize = 65536;
  static constexpr int kDefaultRecvBufferLen = 65536;
  static constexpr int kMaxRecvBufferLen = 0xFFFFF;
  static constexpr int kSequenceWrap = 0x7FFF0000;  // sequences run 1..kSequenceWrap-1
  static constexpr int kBufferTypeSend = 1;
  static constexpr int kBufferTypeRecv = 2;

  virtual ~ITPObject();
  ITPObject(const ITPObject&) = delete;
  ITPObject& operator=(const ITPObject&) = delete;

  virtual int RemoveClient(int key);
  virtual int Listen(const char* host, int port);
  virtual int SetAddress(const char* local_host, int local_port, const char* remote_host,
                         int remote_port);
  virtual int Connect(const char* host, int port);
  // Queues a row; returns its sequence number or a negative code.
  virtual int PushData(int key, const char* data, int len) = 0;
  virtual int CloseSocket();
  // One select round with the poll time-out: -1 when no socket is open or the
  // select failed, 1 when nothing was ready, 0 otherwise.
  virtual int Poll() = 0;
  // No lock: the caller makes sure nothing changes the queue meanwhile.
  virtual TPSendQueue* GetSendQueue(int key);
  virtual int ClearSendQueue();
  // Writes at once, without queueing and without the lock.
  virtual int SendNow(int key, const char* data, int len) = 0;
  // Adds the object's sockets to both sets and raises *highest. 0.
  virtual int FillFdSet(int* highest, platform::SocketSet* read, platform::SocketSet* write);
  // Handles what the owner's select reported; lowers *ready by the entries
  // used; returns the number of receive and send steps taken. *event is set
  // by the TCP classes when a connection was accepted or closed.
  virtual int HandleRead(int* ready, platform::SocketSet* read, platform::SocketSet* write,
                         bool* event);

  // Applied to the next socket opened. -2 for a negative size, -1 for a type
  // other than kBufferTypeSend/kBufferTypeRecv.
  int SetBufferSize(int type, int size);
  // -1 when either part is negative (the old time-out stays).
  int SetPollTimeout(int seconds, int microseconds);
  // 1..kMaxRecvBufferLen, else -1; -2 when it cannot be allocated.
  int SetRecvBufferLen(int len);

  int GetSocket() const { return m_socket; }
  int GetObjectId() const { return m_objectId; }
  int GetPeerCount();
  // The socket's own address (after a bind or connect), for owners that bind
  // port 0. -1 when no socket is open.
  int GetLocalAddress(platform::SocketAddress* out);

 protected:
  // lock may be null (a CNullMutex is made); the object holds one reference.
  ITPObject(ITPListener* listener, int object_id, CNewMutex* lock);

  // What writing a queue's head row came to.
  enum class RowWrite {
    kSent,     // went out in full, reported, released
    kPartial,  // part of it went out; the rest stays queued
    kAbandon,  // part went out and the listener abandoned the queue: close
    kFailed,   // nothing went out; the row stays
    kDropped,  // a datagram that can never go out: released without report
  };

  // The clients' SetAddress: with local_port not 0 the local address becomes
  // local_host:local_port (a null local_host is the wildcard of the remote's
  // family), with 0 it is cleared; then Connect(remote_host, remote_port).
  // -1 when an address cannot be resolved.
  int SetAddressAndConnect(const char* local_host, int local_port, const char* remote_host,
                           int remote_port);
  // Under the lock. Resolves host:port into the target address and, when no
  // socket is open, creates a blocking one of type for its family. False on
  // failure; the caller closes.
  bool OpenTarget(const char* host, int port, int type);

  // The datagram classes' Poll and HandleRead around their receive step,
  // receive(&len, report_empty): false when nothing could be received, else
  // true with the datagram's length in len (-1 for one that was dropped).
  template <class Receive>
  int PollDatagrams(Receive receive);
  template <class Receive>
  int HandleDatagrams(int* ready, platform::SocketSet* read, Receive receive);

  // Under the lock. Takes a pooled row for key/data/len on socket and
  // appends it to queue; returns its sequence number, -1 for a bad length.
  int QueueRow(TPSendQueue* queue, int key, int socket, const char* data, int len);
  // Under the lock. Writes the head row of a non-empty queue through SendNow.
  RowWrite WriteHeadRow(TPSendQueue* queue, bool stream);
  // Under the lock. Closes the socket when open and releases the own queue's
  // rows; the close result, or 0.
  int CloseSocketAndRows();
  // Under the lock. Closes the socket when open (-1 stored) and counts the
  // close; the close result, or 0. Every close of m_socket goes through it.
  int CloseOwnSocket();

  // The open socket as seen before a callback. The system hands a closed
  // socket's number to the next one, so a listener that closes and reopens
  // the object inside the callback may get the same number back; the close
  // count tells the two apart.
  struct SocketStamp {
    int socket;
    unsigned closes;
  };
  SocketStamp Stamp() const { return {m_socket, m_closeCount}; }
  bool IsOpenAs(SocketStamp stamp) const {
    return m_socket == stamp.socket && m_closeCount == stamp.closes;
  }
  static void ReleaseRows(TPSendQueue* queue);
  // Releases every row but a partly written one (kept in order).
  static void ReleaseUnstartedRows(TPSendQueue* queue);
  // Applies the socket-buffer sizes that are above 0; failures are ignored.
  void ApplyBufferSizes(int socket);
  // One select over the sets with the poll time-out (SocketSelect's result).
  int SelectOnce(platform::SocketSet* read, platform::SocketSet* write,
                 platform::SocketSet* except);
  // Calls onClose (when a listener is set) with the lock released.
  void CallOnClose(int key);
  // Calls onConnect with the lock released; its result, or -1 without a
  // listener.
  int CallOnConnect(int key, const platform::SocketAddress& peer);

  using Lock = AX_Guard<CNewMutex>;

  int m_socket = -1;
  unsigned m_closeCount = 0;  // raised by CloseOwnSocket
  platform::SocketAddress m_targetAddr;
  int m_rowSeq = 0;
  platform::SocketAddress m_localAddr;  // length 0 when none
  ITPListener* m_listener;
  CNewMutex* m_lock;
  std::unordered_map<int, TPPeer> m_peers;
  TPSendQueue m_sendQueue;
  std::unordered_map<int, TPSendQueue> m_clientQueues;  // client socket -> queue
  const int m_objectId;
  int m_sendBufSize = kDefaultSocketBufferSize;
  int m_recvBufSize = kDefaultSocketBufferSize;
  int m_recvBufLen = kDefaultRecvBufferLen;
  int m_pollSec = 0;
  int m_pollUsec = 1;
  std::unique_ptr<char[]> m_recvBuf;
  DataRowPool m_rowPool;
};

template <class Receive>
int ITPObject::PollDatagrams(Receive receive) {
  Lock lock(*m_lock);
  if (m_socket < 0) return -1;
  platform::SocketSet read;
  platform::SocketSet write;
  read.Add(m_socket);
  if (!m_sendQueue.empty()) write.Add(m_socket);
  int n = SelectOnce(&read, write.Count() > 0 ? &write : nullptr, nullptr);
  if (n < 0) return -1;
  if (n == 0) return 1;
  if (read.Contains(m_socket)) {
    --n;
    int len = 0;
    receive(&len, false);
  }
  if (n > 0 && m_socket >= 0 && write.Contains(m_socket)) {
    // A datagram that cannot go now is tried again in the next attempt.
    for (size_t c = m_sendQueue.size(); c > 0 && !m_sendQueue.empty(); --c) {
      WriteHeadRow(&m_sendQueue, false);
    }
  }
  return 0;
}

template <class Receive>
int ITPObject::HandleDatagrams(int* ready, platform::SocketSet* read, Receive receive) {
  Lock lock(*m_lock);
  int result = 0;
  // Rows queued while no socket is open wait for one: a send would only fail
  // for good and drop them.
  if (m_socket >= 0 && !m_sendQueue.empty() &&
      WriteHeadRow(&m_sendQueue, false) == RowWrite::kSent) {
    result = 1;
  }
  if (ready == nullptr || *ready <= 0 || m_socket < 0 || read == nullptr ||
      !read->Contains(m_socket)) {
    return result;
  }
  --*ready;
  ++result;
  int len = 0;
  while (m_socket >= 0 && receive(&len, true) && len != 0) {
  }
  return result;
}
