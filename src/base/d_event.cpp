/*
 * Keeps a flag and an event in step under one lock; the flag, not the outcome of the event's wait,
 * decides what a wait returns.
 */
#include "base/d_event.h"

namespace orb {

void DEvent::Signal() {
  DScopedLock lock(m_lock);
  SignalLocked();
}

void DEvent::SignalLocked() {
  m_signalled = 1;
  m_event.Set();
}

int32_t DEvent::Wait(int32_t timeoutMs) {
  DScopedLock lock(m_lock);
  return WaitLocked(timeoutMs);
}

int32_t DEvent::WaitLocked(int32_t timeoutMs) {
  if (m_signalled == 0) {
    // Left while blocked, since Signal needs this lock to set the flag.
    m_lock.Leave();
    m_event.Wait(timeoutMs < 0 ? platform::Event::kInfinite : timeoutMs);
    m_lock.Enter();
  }
  const int32_t signalled = m_signalled;
  m_event.Reset();
  m_signalled = 0;
  return signalled;
}

int32_t DEvent::Reset() {
  DScopedLock lock(m_lock);
  m_event.Reset();
  m_signalled = 0;
  return 0;
}

}  // namespace orb
