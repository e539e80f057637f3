// Readiness of many sockets with one blocking wait, and a wake-up that any
// thread may raise: epoll with an eventfd on Linux. Unlike SocketSelect the
// watched sockets stay registered between waits, so a wait costs nothing per
// socket and a thread with nothing to do blocks until a socket or the
// wake-up needs it. Readiness is level-triggered: a socket not drained is
// reported again by the next wait.
#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace platform {

class SocketPoller {
 public:
  static constexpr uint32_t kReadable = 1;
  static constexpr uint32_t kWritable = 2;
  // With kReadable or kWritable: the socket is reported by one wait, then
  // not again until it is watched anew, so that only the thread that owns
  // (and closes) the socket touches its watch.
  static constexpr uint32_t kOneShot = 4;
  // With kReadable or kWritable: the socket is reported when it becomes
  // ready (new bytes, new room), not again for what is still unread, so that
  // a watch made once serves a whole connection. The reader must then read
  // until the socket would block, or it hears nothing of what is left.
  static constexpr uint32_t kEdge = 8;
  static constexpr int32_t kInfinite = -1;

  // One ready socket of a wait: what it is ready for (kReadable also for a
  // closed peer or a pending error, so that the receive reports it) and the
  // key it was watched with.
  struct Ready {
    SocketHandle socket;
    uint32_t events;
    uint64_t key;
  };

  SocketPoller();
  ~SocketPoller();
  SocketPoller(const SocketPoller&) = delete;
  SocketPoller& operator=(const SocketPoller&) = delete;

  // False when the system refused the poller; every call then fails.
  bool IsValid() const { return m_poll >= 0 && m_wake >= 0; }

  // The waiting thread's owner (any thread, not during another Watch of the
  // same socket). Watches s for events (kReadable, kWritable) under key, or
  // changes what an already watched s is watched for. 0 or the negated error.
  int32_t Watch(SocketHandle s, uint32_t events, uint64_t key);
  // As Watch. A socket that was closed is no longer watched already; 0 then
  // too.
  int32_t Unwatch(SocketHandle s);

  // One thread at a time. Waits up to timeoutMs (kInfinite: no limit, 0: only
  // looks) until a watched socket is ready or Wake was called, and fills at
  // most max entries of out. Returns the count of entries (0 on time-out or
  // wake-up) or the negated error; *woken (may be null) tells whether a
  // wake-up was consumed. An interrupted wait returns 0.
  int32_t Wait(int32_t timeoutMs, Ready* out, int32_t max, bool* woken);

  // Any thread, also from a signal-free hot path: the current or the next
  // Wait returns at once. Several wake-ups before a wait count as one.
  void Wake();

 private:
  int m_poll = -1;
  int m_wake = -1;
};

}  // namespace platform
