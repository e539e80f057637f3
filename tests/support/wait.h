// Waiting on a condition in a test: polled with a generous bound, never a
// sleep that stands in for synchronisation.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace qovra_test {

// Polls done until it holds or ms milliseconds pass; the result says which.
inline bool WaitUntilMs(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// As WaitUntilMs, with a bound in seconds.
inline bool WaitUntil(const std::function<bool()>& done, int seconds = 10) {
  return WaitUntilMs(done, seconds * 1000);
}

}  // namespace qovra_test
