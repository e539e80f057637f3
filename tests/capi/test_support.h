// Helpers shared by the C-interface tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <thread>

namespace capi_test {

// Polls pred until it holds or a generous bound passes; the result says which.
inline bool WaitUntil(const std::function<bool()>& pred, int seconds = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Writes text into a caller's fixed-width field.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

}  // namespace capi_test
