// The socket side of the completion port: associations, started operations
// and what a readiness event completes. The waiting side is in
// completion_port_turns.cpp.
#include "platform/completion_port.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Per key. Every field is guarded by mutex; the array never moves.
struct CompletionPort::Slot {
  std::mutex mutex;
  SocketHandle fd = kInvalidSocket;
  bool datagram = false;
  // Readiness seen and not yet used up. Edge-triggered events arrive only
  // on a change, so the flags carry it until a call would block.
  bool readable = false;
  bool writable = false;
  // The peer ended or the socket failed: every later read returns at once,
  // so reads are always tried.
  bool ended = false;
  // Datagram sockets are armed one-shot: a burst is read in one go, and
  // each datagram of it need not wake another waiter.
  bool oneshot = false;
  uint32_t generation = 0;  // changes with each association: stale events miss
  CompletionOperation* read_op = nullptr;   // receive or accept
  CompletionOperation* write_op = nullptr;  // send or connect
};

namespace {

constexpr uint32_t kSocketEvents = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;

uint64_t EventData(uint32_t key, uint32_t generation) {
  return (static_cast<uint64_t>(generation) << 32) | key;
}

Completion Done(uint32_t key, CompletionOperation* op, int32_t result) {
  Completion c;
  c.key = key;
  c.op = op;
  if (result >= 0) {
    c.bytes = result;
  } else {
    c.error = -result;
  }
  return c;
}

// One attempt at the receive-side operation; false while it would block.
bool TryRead(bool datagram, bool* readable, bool ended, SocketHandle fd, CompletionOperation* op,
             Completion* c, uint32_t key) {
  int32_t r;
  if (op->kind == kCompletionAccept) {
    do {
      r = SocketAccept(fd, &op->address);
      // A connection reset while it waited in the backlog: take the next one.
    } while (r == -kWsaEConnAborted);
    if (r >= 0) {
      op->accepted = r;
      r = 0;
    }
  } else if (datagram) {
    r = SocketRecvFrom(fd, op->buffer, op->length, &op->address);
    if (r == -kWsaEMsgSize) {
      *c = Done(key, op, op->length);
      c->error = kWsaEMsgSize;
      return true;
    }
  } else {
    r = SocketRecv(fd, op->buffer, op->length);
    // A stream read that did not fill the buffer took all there was (the
    // system's reads drain what has arrived); whatever comes later raises a
    // new edge. Unless the peer already ended.
    if (r > 0 && r < op->length && !ended) *readable = false;
  }
  if (r == -kWsaEWouldBlock) {
    *readable = false;
    return false;
  }
  *c = Done(key, op, r);
  return true;
}

// One attempt at the send-side operation; false while it would block.
bool TryWrite(bool datagram, bool* writable, SocketHandle fd, CompletionOperation* op,
              Completion* c, uint32_t key) {
  int32_t r;
  if (op->kind == kCompletionConnect) {
    int32_t pending = 0;
    r = SocketGetOption(fd, kSocketError, &pending);
    if (r == 0 && pending != 0) {
      r = -pending;
    } else if (r == 0) {
      // An edge from before the connect (a fresh socket reads as hung up)
      // must not pass for its end: connected means it has a peer.
      SocketAddress peer;
      if (SocketGetPeerAddress(fd, &peer) == -kWsaENotConn) {
        *writable = false;
        return false;
      }
    }
  } else {
    // A short write leaves the flag set: only the call that would block
    // makes sure an edge follows when room comes back.
    r = datagram && op->address.length > 0 ? SocketSendTo(fd, op->buffer, op->length, op->address)
                                           : SocketSend(fd, op->buffer, op->length);
  }
  if (r == -kWsaEWouldBlock) {
    *writable = false;
    return false;
  }
  *c = Done(key, op, r);
  return true;
}

}  // namespace

CompletionPort::CompletionPort() = default;

CompletionPort::~CompletionPort() {
  Close();
  for (int32_t key = 0; key < m_maxKeys; ++key) CloseSocket(static_cast<uint32_t>(key));
  if (m_epoll >= 0) ::close(m_epoll);
  if (m_wake >= 0) ::close(m_wake);
}

int32_t CompletionPort::Create(int32_t max_keys) {
  if (m_epoll >= 0 || max_keys <= 0) return -kWsaEInval;
  m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (m_epoll < 0) return -WsaFromErrno(errno);
  m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event ev{};
  // Edge-triggered: each wake-up wakes one waiter, not all of them.
  ev.events = EPOLLIN | EPOLLET;
  ev.data.u64 = kWakeData;
  if (m_wake < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev) != 0) {
    const int32_t err = -WsaFromErrno(errno);
    if (m_wake >= 0) ::close(m_wake);
    ::close(m_epoll);
    m_wake = m_epoll = -1;
    return err;
  }
  m_slots.reset(new Slot[max_keys]);
  m_maxKeys = max_keys;
  m_open.store(true, std::memory_order_release);
  return 0;
}

void CompletionPort::Close() {
  if (!m_open.exchange(false, std::memory_order_acq_rel)) return;
  for (int32_t key = 0; key < m_maxKeys; ++key) {
    Completion cancelled[2];
    int n;
    {
      std::lock_guard<std::mutex> lock(m_slots[key].mutex);
      n = TakeCancelled(m_slots[key], static_cast<uint32_t>(key), cancelled);
    }
    for (int i = 0; i < n; ++i) Enqueue(cancelled[i]);
  }
  // Every waiter wakes: the followers, and the leader out of epoll_wait (an
  // edge that no epoll_wait has taken yet ends the next one at once). A
  // waiter that comes later finds the port closed before it sleeps.
  std::lock_guard<std::mutex> lock(m_lock);
  m_followerCv.notify_all();
  m_standbyCv.notify_all();
  KickLeader();
}

int CompletionPort::TakeCancelled(Slot& slot, uint32_t key, Completion* out) {
  int n = 0;
  for (CompletionOperation** op : {&slot.read_op, &slot.write_op}) {
    if (*op == nullptr) continue;
    out[n++] = Done(key, *op, -kWsaOperationAborted);
    *op = nullptr;
  }
  return n;
}

int32_t CompletionPort::Associate(SocketHandle s, uint32_t key, bool datagram) {
  if (key >= static_cast<uint32_t>(m_maxKeys)) return -kWsaENotSock;
  if (s < 0 || !IsOpen()) return -kWsaEInval;
  Slot& slot = m_slots[key];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.fd >= 0) return -kWsaEInval;
  ++slot.generation;
  epoll_event ev{};
  // A datagram socket is armed when an operation waits on it.
  ev.events = datagram ? EPOLLET | EPOLLONESHOT : kSocketEvents;
  ev.data.u64 = EventData(key, slot.generation);
  if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, s, &ev) != 0) return -WsaFromErrno(errno);
  slot.fd = s;
  slot.datagram = datagram;
  slot.oneshot = datagram;
  slot.readable = slot.writable = slot.ended = false;
  return 0;
}

int32_t CompletionPort::CloseSocket(uint32_t key) {
  if (key >= static_cast<uint32_t>(m_maxKeys)) return -kWsaENotSock;
  Slot& slot = m_slots[key];
  Completion cancelled[2];
  int n;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.fd < 0) return -kWsaENotSock;
    n = TakeCancelled(slot, key, cancelled);
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, slot.fd, nullptr);
    SocketClose(slot.fd);
    slot.fd = kInvalidSocket;
    ++slot.generation;
  }
  for (int i = 0; i < n; ++i) Deliver(cancelled[i]);
  return 0;
}

SocketHandle CompletionPort::SocketOf(uint32_t key) {
  if (key >= static_cast<uint32_t>(m_maxKeys)) return kInvalidSocket;
  std::lock_guard<std::mutex> lock(m_slots[key].mutex);
  return m_slots[key].fd;
}

int CompletionPort::Progress(Slot& slot, uint32_t key, Completion* out) {
  int n = TryStarted(slot, key, out);
  // A one-shot socket that still waits must be armed again; if it cannot
  // be, what waits fails rather than wait for ever.
  // Only the sides waited on: an always-writable datagram socket armed for
  // output would fire again at once, for ever.
  const uint32_t waited = (slot.read_op != nullptr ? EPOLLIN : 0u) |
                          (slot.write_op != nullptr ? EPOLLOUT : 0u);
  if (slot.oneshot && waited != 0) {
    epoll_event ev{};
    ev.events = waited | EPOLLET | EPOLLONESHOT;
    ev.data.u64 = EventData(key, slot.generation);
    if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, slot.fd, &ev) != 0) n += TakeCancelled(slot, key, out + n);
  }
  return n;
}

int CompletionPort::TryStarted(Slot& slot, uint32_t key, Completion* out) {
  int n = 0;
  if (slot.read_op != nullptr && (slot.readable || slot.ended) &&
      TryRead(slot.datagram, &slot.readable, slot.ended, slot.fd, slot.read_op, &out[n], key)) {
    slot.read_op = nullptr;
    ++n;
  }
  if (slot.write_op != nullptr && slot.writable &&
      TryWrite(slot.datagram, &slot.writable, slot.fd, slot.write_op, &out[n], key)) {
    slot.write_op = nullptr;
    ++n;
  }
  return n;
}

int32_t CompletionPort::StartOn(uint32_t key, CompletionOperation* op, CompletionKind kind) {
  if (op == nullptr) return -kWsaEFault;
  if (key >= static_cast<uint32_t>(m_maxKeys)) return -kWsaENotSock;
  Slot& slot = m_slots[key];
  Completion done[2];
  int n;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!IsOpen()) return -kWsaOperationAborted;
    if (slot.fd < 0) return -kWsaENotSock;
    const bool read_side = kind == kCompletionRecv || kind == kCompletionAccept;
    CompletionOperation*& side = read_side ? slot.read_op : slot.write_op;
    if (side != nullptr) return -kWsaEAlready;
    op->kind = kind;
    side = op;
    // Known ready: try it now rather than wait for an edge that already
    // passed.
    n = Progress(slot, key, done);
  }
  for (int i = 0; i < n; ++i) Deliver(done[i]);
  return 0;
}

int32_t CompletionPort::StartRecv(uint32_t key, CompletionOperation* op) {
  return StartOn(key, op, kCompletionRecv);
}

int32_t CompletionPort::StartSend(uint32_t key, CompletionOperation* op) {
  return StartOn(key, op, kCompletionSend);
}

int32_t CompletionPort::StartAccept(uint32_t key, CompletionOperation* op) {
  if (op != nullptr) op->accepted = kInvalidSocket;
  return StartOn(key, op, kCompletionAccept);
}

int32_t CompletionPort::StartConnect(uint32_t key, const SocketAddress& to,
                                     CompletionOperation* op) {
  if (op == nullptr) return -kWsaEFault;
  if (key >= static_cast<uint32_t>(m_maxKeys)) return -kWsaENotSock;
  Slot& slot = m_slots[key];
  int32_t rc;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!IsOpen()) return -kWsaOperationAborted;
    if (slot.fd < 0) return -kWsaENotSock;
    if (slot.write_op != nullptr) return -kWsaEAlready;
    // Readiness seen before the connect says nothing about it.
    slot.writable = false;
    rc = SocketConnect(slot.fd, to);
    if (rc == -kWsaEInProgress || rc == -kWsaEWouldBlock) {
      op->kind = kCompletionConnect;
      slot.write_op = op;
      return 0;
    }
  }
  // Loopback refuses at once where Windows reports the refusal through the
  // port; the connection's own failures complete the same way here.
  if (rc != 0 && !IsConnectionFailure(-rc)) return rc;
  op->kind = kCompletionConnect;
  Deliver(Done(key, op, rc));
  return 0;
}

int32_t CompletionPort::StartDisconnect(uint32_t key, CompletionOperation* op) {
  if (op == nullptr) return -kWsaEFault;
  if (key >= static_cast<uint32_t>(m_maxKeys)) return -kWsaENotSock;
  int32_t rc;
  {
    std::lock_guard<std::mutex> lock(m_slots[key].mutex);
    if (!IsOpen()) return -kWsaOperationAborted;
    if (m_slots[key].fd < 0) return -kWsaENotSock;
    rc = SocketShutdown(m_slots[key].fd, 2);
  }
  op->kind = kCompletionDisconnect;
  Deliver(Done(key, op, rc));
  return 0;
}

int32_t CompletionPort::Post(uint32_t key, int32_t bytes, CompletionOperation* op) {
  if (!IsOpen()) return -kWsaOperationAborted;
  if (op != nullptr) op->kind = kCompletionPacket;
  Completion c;
  c.key = key;
  c.op = op;
  c.bytes = bytes;
  Enqueue(c);
  return 0;
}

int CompletionPort::HandleEvent(uint64_t data, uint32_t events, Completion* out) {
  const uint32_t key = static_cast<uint32_t>(data & 0xffffffffu);
  const uint32_t generation = static_cast<uint32_t>(data >> 32);
  if (key >= static_cast<uint32_t>(m_maxKeys)) return 0;
  Slot& slot = m_slots[key];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.fd < 0 || slot.generation != generation) return 0;
  if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) slot.readable = true;
  if ((events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0) slot.writable = true;
  if ((events & (EPOLLRDHUP | EPOLLERR)) != 0) slot.ended = true;
  return Progress(slot, key, out);
}

}  // namespace platform
