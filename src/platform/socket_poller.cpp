#include "platform/socket_poller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/socket_error.h"

namespace platform {

namespace {

// The wake-up's key in epoll; a socket's entry carries its handle instead,
// and its key lives beside it in the event data's upper half.
constexpr uint64_t kWakeTag = ~0ULL;
// Entries fetched by one epoll_wait; a larger caller buffer is read in turns.
constexpr int kBatch = 64;

uint32_t EpollEvents(uint32_t events) {
  uint32_t e = 0;
  if ((events & SocketPoller::kReadable) != 0) e |= EPOLLIN | EPOLLRDHUP;
  if ((events & SocketPoller::kWritable) != 0) e |= EPOLLOUT;
  if ((events & SocketPoller::kOneShot) != 0) e |= EPOLLONESHOT;
  if ((events & SocketPoller::kEdge) != 0) e |= EPOLLET;
  return e;
}

}  // namespace

SocketPoller::SocketPoller()
    : m_poll(epoll_create1(EPOLL_CLOEXEC)), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!IsValid()) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeTag;
  if (epoll_ctl(m_poll, EPOLL_CTL_ADD, m_wake, &ev) != 0) {
    close(m_wake);
    m_wake = -1;
  }
}

SocketPoller::~SocketPoller() {
  if (m_wake >= 0) close(m_wake);
  if (m_poll >= 0) close(m_poll);
}

int32_t SocketPoller::Watch(SocketHandle s, uint32_t events, uint64_t key) {
  if (!IsValid()) return -kWsaEInval;
  if (s < 0) return -kWsaENotSock;
  // The handle fills the lower half so that a wait can report it; keys
  // therefore keep to 32 bits.
  epoll_event ev{};
  ev.events = EpollEvents(events);
  ev.data.u64 = (key << 32) | static_cast<uint32_t>(s);
  if (epoll_ctl(m_poll, EPOLL_CTL_MOD, s, &ev) == 0) return 0;
  if (errno == ENOENT && epoll_ctl(m_poll, EPOLL_CTL_ADD, s, &ev) == 0) return 0;
  return -WsaFromErrno(errno);
}

int32_t SocketPoller::Unwatch(SocketHandle s) {
  if (!IsValid()) return -kWsaEInval;
  if (s < 0) return -kWsaENotSock;
  if (epoll_ctl(m_poll, EPOLL_CTL_DEL, s, nullptr) == 0) return 0;
  if (errno == ENOENT || errno == EBADF) return 0;
  return -WsaFromErrno(errno);
}

int32_t SocketPoller::Wait(int32_t timeoutMs, Ready* out, int32_t max, bool* woken) {
  if (woken != nullptr) *woken = false;
  if (!IsValid() || out == nullptr || max <= 0) return -kWsaEInval;
  epoll_event events[kBatch];
  const int want = max < kBatch ? max : kBatch;
  const int n = epoll_wait(m_poll, events, want, timeoutMs < 0 ? -1 : timeoutMs);
  if (n < 0) return errno == EINTR ? 0 : -WsaFromErrno(errno);
  int32_t count = 0;
  for (int i = 0; i < n; ++i) {
    if (events[i].data.u64 == kWakeTag) {
      uint64_t value = 0;
      // Empties the counter; a failed read means another reader got it.
      if (read(m_wake, &value, sizeof value) < 0) value = 0;
      if (woken != nullptr) *woken = true;
      continue;
    }
    const uint32_t e = events[i].events;
    Ready& r = out[count++];
    r.socket = static_cast<SocketHandle>(events[i].data.u64 & 0xffffffffULL);
    r.key = events[i].data.u64 >> 32;
    r.events = 0;
    if ((e & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) r.events |= kReadable;
    if ((e & (EPOLLOUT | EPOLLERR)) != 0) r.events |= kWritable;
  }
  return count;
}

void SocketPoller::Wake() {
  if (m_wake < 0) return;
  const uint64_t one = 1;
  // A full counter (never in practice) still leaves the wake-up readable.
  if (write(m_wake, &one, sizeof one) < 0) return;
}

}  // namespace platform
