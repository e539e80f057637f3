#include "platform/completion_port.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {

// Per key. Every field is guarded by mutex; the array never moves.
struct CompletionPort::Slot {
  std::mutex mutex;
  SocketHandle fd = kInvalidSocket;
  bool datagram = false;
  bool registered = false;   // added to the epoll set
  uint32_t armed = 0;        // events armed and not yet fired (one-shot)
  uint32_t generation = 0;   // changes with each association: stale events miss
  CompletionOperation* read_op = nullptr;   // receive or accept
  CompletionOperation* write_op = nullptr;  // send or connect
};

namespace {

constexpr uint64_t kWakeData = ~0ull;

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
bool TryRead(SocketHandle fd, bool datagram, CompletionOperation* op, Completion* c,
             uint32_t key) {
  int32_t r;
  if (op->kind == kCompletionAccept) {
    do {
      r = SocketAccept(fd, &op->address);
      // A connection reset while it waited in the backlog: take the next one.
    } while (r == -kWsaEConnAborted);
    if (r == -kWsaEWouldBlock) return false;
    if (r >= 0) {
      op->accepted = r;
      r = 0;
    }
  } else if (datagram) {
    r = SocketRecvFrom(fd, op->buffer, op->length, &op->address);
    if (r == -kWsaEWouldBlock) return false;
    if (r == -kWsaEMsgSize) {
      *c = Done(key, op, op->length);
      c->error = kWsaEMsgSize;
      return true;
    }
  } else {
    r = SocketRecv(fd, op->buffer, op->length);
    if (r == -kWsaEWouldBlock) return false;
  }
  *c = Done(key, op, r);
  return true;
}

// One attempt at the send-side operation; false while it would block.
bool TryWrite(SocketHandle fd, bool datagram, CompletionOperation* op, Completion* c,
              uint32_t key) {
  int32_t r;
  if (op->kind == kCompletionConnect) {
    int32_t pending = 0;
    r = SocketGetOption(fd, kSocketError, &pending);
    if (r == 0 && pending != 0) r = -pending;
  } else if (datagram && op->address.length > 0) {
    r = SocketSendTo(fd, op->buffer, op->length, op->address);
    if (r == -kWsaEWouldBlock) return false;
  } else {
    r = SocketSend(fd, op->buffer, op->length);
    if (r == -kWsaEWouldBlock) return false;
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
  ev.events = EPOLLIN;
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
  // Left set from now on: every waiter, present and future, wakes.
  WakeWaiters();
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
  slot.fd = s;
  slot.datagram = datagram;
  slot.registered = false;
  slot.armed = 0;
  ++slot.generation;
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
    if (slot.registered) ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, slot.fd, nullptr);
    SocketClose(slot.fd);
    slot.fd = kInvalidSocket;
    slot.registered = false;
    slot.armed = 0;
    ++slot.generation;
  }
  for (int i = 0; i < n; ++i) Enqueue(cancelled[i]);
  return 0;
}

SocketHandle CompletionPort::SocketOf(uint32_t key) {
  if (key >= static_cast<uint32_t>(m_maxKeys)) return kInvalidSocket;
  std::lock_guard<std::mutex> lock(m_slots[key].mutex);
  return m_slots[key].fd;
}

int32_t CompletionPort::Arm(Slot& slot, uint32_t key) {
  const uint32_t wanted = (slot.read_op != nullptr ? EPOLLIN : 0u) |
                          (slot.write_op != nullptr ? EPOLLOUT : 0u);
  if (wanted == 0 || wanted == slot.armed) return 0;
  epoll_event ev{};
  ev.events = wanted | EPOLLONESHOT;
  ev.data.u64 = EventData(key, slot.generation);
  const int rc = ::epoll_ctl(m_epoll, slot.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, slot.fd, &ev);
  if (rc != 0) return -WsaFromErrno(errno);
  slot.registered = true;
  slot.armed = wanted;
  return 0;
}

int32_t CompletionPort::StartOn(uint32_t key, CompletionOperation* op, CompletionKind kind) {
  if (op == nullptr) return -kWsaEFault;
  if (key >= static_cast<uint32_t>(m_maxKeys)) return -kWsaENotSock;
  Slot& slot = m_slots[key];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!IsOpen()) return -kWsaOperationAborted;
  if (slot.fd < 0) return -kWsaENotSock;
  const bool read_side = kind == kCompletionRecv || kind == kCompletionAccept;
  CompletionOperation*& side = read_side ? slot.read_op : slot.write_op;
  if (side != nullptr) return -kWsaEAlready;
  op->kind = kind;
  side = op;
  const int32_t rc = Arm(slot, key);
  if (rc != 0) side = nullptr;
  return rc;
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
    rc = SocketConnect(slot.fd, to);
    if (rc == -kWsaEInProgress || rc == -kWsaEWouldBlock) {
      op->kind = kCompletionConnect;
      slot.write_op = op;
      const int32_t armed = Arm(slot, key);
      if (armed != 0) slot.write_op = nullptr;
      return armed;
    }
  }
  // Loopback refuses at once where Windows reports the refusal through the
  // port; the connection's own failures complete the same way here.
  if (rc != 0 && !IsConnectionFailure(-rc)) return rc;
  op->kind = kCompletionConnect;
  Enqueue(Done(key, op, rc));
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
  Enqueue(Done(key, op, rc));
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

void CompletionPort::WakeWaiters() {
  const uint64_t one = 1;
  // Only fails when the counter is already huge, which still wakes everyone.
  ssize_t r = ::write(m_wake, &one, sizeof(one));
  (void)r;
}

void CompletionPort::Enqueue(const Completion& c) {
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back(c);
  }
  WakeWaiters();
}

bool CompletionPort::Dequeue(Completion* out) {
  bool more;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty()) return false;
    *out = m_queue.front();
    m_queue.pop_front();
    more = !m_queue.empty();
  }
  // The wake-up may have been consumed for several completions: pass it on,
  // so another waiter takes the next one.
  if (more) WakeWaiters();
  return true;
}

bool CompletionPort::HandleEvent(uint64_t data, uint32_t events, Completion* out) {
  const uint32_t key = static_cast<uint32_t>(data & 0xffffffffu);
  const uint32_t generation = static_cast<uint32_t>(data >> 32);
  if (key >= static_cast<uint32_t>(m_maxKeys)) return false;
  Slot& slot = m_slots[key];
  Completion done[2];
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.fd < 0 || slot.generation != generation) return false;
    slot.armed = 0;  // one-shot: it fired
    const uint32_t failed = EPOLLERR | EPOLLHUP;
    if (slot.read_op != nullptr && (events & (EPOLLIN | failed)) != 0 &&
        TryRead(slot.fd, slot.datagram, slot.read_op, &done[n], key)) {
      slot.read_op = nullptr;
      ++n;
    }
    if (slot.write_op != nullptr && (events & (EPOLLOUT | failed)) != 0 &&
        TryWrite(slot.fd, slot.datagram, slot.write_op, &done[n], key)) {
      slot.write_op = nullptr;
      ++n;
    }
    if (Arm(slot, key) != 0) {
      // The socket cannot be watched any more: fail what is left rather than
      // leave it waiting for ever.
      n += TakeCancelled(slot, key, done + n);
    }
  }
  if (n == 0) return false;
  *out = done[0];
  if (n == 2) Enqueue(done[1]);
  return true;
}

int32_t CompletionPort::Wait(Completion* out, int32_t timeout_ms) {
  if (out == nullptr || m_epoll < 0) return kWaitClosed;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (Dequeue(out)) return kWaitCompleted;
    if (!IsOpen()) return kWaitClosed;
    int wait = -1;
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    epoll_event ev;
    const int n = ::epoll_wait(m_epoll, &ev, 1, wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kWaitClosed;
    }
    if (n == 0) return Dequeue(out) ? kWaitCompleted : kWaitTimedOut;
    if (ev.data.u64 == kWakeData) {
      if (IsOpen()) {
        uint64_t count;
        ssize_t r = ::read(m_wake, &count, sizeof(count));
        (void)r;
        // Close may have written just before the read took its wake-up.
        if (!IsOpen()) WakeWaiters();
      }
      continue;
    }
    if (HandleEvent(ev.data.u64, ev.events, out)) return kWaitCompleted;
  }
}

}  // namespace platform
