// Clocks a test moves by hand, installed as the platform's clock source.
//  - OffsetClock: the system clocks moved forward on demand, so that timer
//    periods and login ages run out without waiting (module tests);
//  - ManualClock: a clock that moves only when the test moves it, from a
//    chosen tick (wrap-around and local-time tests).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace qovra_test {

class OffsetClock {
 public:
  // Installed for the object's life; the system clocks come back after. The
  // source itself lives as long as the process: a library thread that read
  // the installed source just before the system clocks came back may still
  // be inside it.
  OffsetClock() {
    Source().Reset();
    platform::SetClockSource(&Source());
  }
  ~OffsetClock() {
    platform::SetClockSource(nullptr);
    Source().Reset();
  }
  OffsetClock(const OffsetClock&) = delete;
  OffsetClock& operator=(const OffsetClock&) = delete;

  void Advance(int64_t ms) { Source().Advance(ms); }

 private:
  class Offset : public platform::ClockSource {
   public:
    void Advance(int64_t ms) { m_offsetMs.fetch_add(ms); }
    void Reset() { m_offsetMs.store(0); }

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

  static Offset& Source() {
    static Offset* const source = new Offset();  // never destroyed
    return *source;
  }
};

// Local time equals UTC.
class ManualClock : public platform::ClockSource {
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

// Installs a ManualClock for the scope of a test.
class ScopedManualClock {
 public:
  ScopedManualClock() { platform::SetClockSource(&m_clock); }
  ~ScopedManualClock() { platform::SetClockSource(nullptr); }
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;
  ManualClock* operator->() { return &m_clock; }

 private:
  ManualClock m_clock;
};

}  // namespace qovra_test
