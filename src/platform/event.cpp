/*
 * Keeps one flag under a mutex: Set raises it and wakes waiters, Wait blocks until it is up and,
 * with auto reset, lowers it before unlocking. One Set therefore releases at most one auto-reset
 * Wait, and two Sets in a row count as one.
 */
#include "platform/event.h"

#include <chrono>

namespace platform {

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
  }
  if (m_manual)
    m_cond.notify_all();
  else
    m_cond.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

Event::WaitResult Event::Wait(int32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto ready = [this] { return m_set; };
  if (timeout_ms < 0) {
    m_cond.wait(lock, ready);
  } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return kTimedOut;
  }
  if (!m_manual) m_set = false;
  return kSignalled;
}

}  // namespace platform
