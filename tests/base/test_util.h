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

#include "platform/clock.h"

namespace base_test {

// A clock that moves only when the test moves it. Local time equals UTC.
class FakeClock : public platform::ClockSource {
 public:
  uint32_t TickCountMs() override { return m_tick.load(); }
  int64_t MonotonicNs() override { return static_cast<int64_t>(m_tick.load()) * 1000000; }
  int64_t UnixTimeMs() override { return m_unixMs.load(); }
  int32_t UtcOffsetSeconds(int64_t) override { return 0; }

  void SetTick(uint32_t tick) { m_tick = tick; }
  void Advance(uint32_t ms) {
    m_tick += ms;
    m_unixMs += ms;
  }
  void SetLocalTime(int year, int month, int day, int hour, int minute, int second, int ms) {
    platform::SystemTime t{};
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month);
    t.day = static_cast<uint16_t>(day);
    t.hour = static_cast<uint16_t>(hour);
    t.minute = static_cast<uint16_t>(minute);
    t.second = static_cast<uint16_t>(second);
    t.millisecond = static_cast<uint16_t>(ms);
    m_unixMs = platform::SystemTimeToUnixMs(t);
  }

 private:
  std::atomic<uint32_t> m_tick{1000};
  std::atomic<int64_t> m_unixMs{0};
};

// Installs a FakeClock for the scope of a test.
class ScopedFakeClock {
 public:
  ScopedFakeClock() { platform::SetClockSource(&m_clock); }
  ~ScopedFakeClock() { platform::SetClockSource(nullptr); }
  FakeClock* operator->() { return &m_clock; }

 private:
  FakeClock m_clock;
};

}  // namespace base_test
