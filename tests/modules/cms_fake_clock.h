// The system clocks moved forward on demand: the timer manager's periods and
// the session's login time run against it, so a test steps over a 10 s
// re-login period or a 125 s login age without waiting for it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace cmstest {

class FakeClock : public platform::ClockSource {
 public:
  // Installed for the object's life; the system clocks come back after.
  FakeClock() { platform::SetClockSource(this); }
  ~FakeClock() override { platform::SetClockSource(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Advance(int64_t ms) { m_offsetMs.fetch_add(ms); }

  uint32_t TickCountMs() override { return static_cast<uint32_t>(MonotonicNs() / 1000000); }
  int64_t MonotonicNs() override {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() +
           m_offsetMs.load() * 1000000;
  }
  int64_t UnixTimeMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
           m_offsetMs.load();
  }
  int32_t UtcOffsetSeconds(int64_t) override { return 0; }

 private:
  std::atomic<int64_t> m_offsetMs{0};
};

}  // namespace cmstest
