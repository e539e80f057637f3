// A condition variable over a CriticalSection. The waiting thread holds the
// lock entered once (a recursive entry would stay held while it waits).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>

#include "platform/critical_section.h"

namespace platform {

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Lock held. Waits until done() holds.
  template <class Done>
  void Wait(CriticalSection& lock, Done done) {
    m_cv.wait(lock, done);
  }
  // Lock held. Waits until done() holds or timeoutMs pass: the milliseconds
  // left of the time-out, or -1 when it ran out with done() still false.
  template <class Done>
  int64_t WaitForMs(CriticalSection& lock, uint32_t timeoutMs, Done done) {
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::milliseconds(timeoutMs);
    const Clock::time_point start = Clock::now();
    if (!m_cv.wait_for(lock, limit, done)) return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return spent >= limit ? 0 : (limit - spent).count();
  }
  // Any thread; normally with the lock held.
  void NotifyAll() { m_cv.notify_all(); }

 private:
  std::condition_variable_any m_cv;
};

}  // namespace platform
