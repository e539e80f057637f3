// The wake-up event of queues, the timer manager and the socket engine: a
// signalled flag and an auto-reset event under one recursive lock. A signal
// given while nobody waits stays until a wait consumes it; two signals before
// a wait count as one.
#pragma once

#include <cstdint>

#include "base/d_scoped_lock.h"
#include "platform/event.h"

namespace orb {

class DEvent {
 public:
  static constexpr int32_t kInfinite = -1;

  DEvent() = default;
  DEvent(const DEvent&) = delete;
  DEvent& operator=(const DEvent&) = delete;

  // Any thread. Sets the flag and wakes one waiter.
  void Signal();
  // Any thread. Waits up to timeoutMs (kInfinite: no limit) unless already
  // signalled, then clears the signal. 1 when signalled (also before the
  // wait began), 0 on time-out.
  int32_t Wait(int32_t timeoutMs);
  // Any thread. Clears the flag and the event. Returns 0.
  int32_t Reset();

  // The lock, for owners that guard their own state with it (a queue's list).
  DCriticalSection& GetLock() QOVRA_RETURN_CAPABILITY(m_lock) { return m_lock; }
  // Caller holds GetLock(): Signal without taking it again.
  void SignalLocked() QOVRA_REQUIRES(m_lock);
  // Caller holds GetLock(): sets the flag only; the caller calls Wake once it
  // has left the lock, so that the woken thread does not block on it at once.
  void SetFlagLocked() QOVRA_REQUIRES(m_lock) { m_signalled = 1; }
  // Any thread: wakes one waiter (or the next wait), leaving the flag alone.
  void Wake() { m_event.Set(); }
  // Caller holds GetLock() exactly once: Wait, leaving the lock only while
  // blocked; returns with the lock held.
  int32_t WaitLocked(int32_t timeoutMs) QOVRA_REQUIRES(m_lock);

 private:
  DCriticalSection m_lock;
  int32_t m_signalled QOVRA_GUARDED_BY(m_lock) = 0;
  platform::Event m_event{false, false};
};

}  // namespace orb
