// Helpers shared by the base tests.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace base_test {

// Polls pred until it holds or a generous bound passes; the result says which.
inline bool WaitFor(const std::function<bool()>& pred, int seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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
