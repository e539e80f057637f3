// Helpers shared by the base tests.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "support/fake_clock.h"
#include "support/wait.h"

namespace base_test {

// Polls pred until it holds or a generous bound passes; the result says which.
using qovra_test::WaitUntil;
inline bool WaitFor(const std::function<bool()>& pred, int seconds = 10) {
  return WaitUntil(pred, seconds);
}

// Blocks callers of Pass while closed.
class Gate {
 public:
  void Open() { m_open = true; }
  void Close() { m_open = false; }
  void Pass() const {
    while (!m_open.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

 private:
  std::atomic<bool> m_open{false};
};

}  // namespace base_test

namespace base_test {

using FakeClock = qovra_test::ManualClock;
using ScopedFakeClock = qovra_test::ScopedManualClock;

}  // namespace base_test
