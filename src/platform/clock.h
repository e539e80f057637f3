// Clocks: the wrapping 32-bit millisecond clock (the multimedia clock), a
// monotonic high-resolution counter, local and system time, and setting the
// local time through a hook. A test replaces the clock source to drive time
// without waiting, and the set-time hook so that no test changes the machine.
#pragma once

#include <cstdint>

namespace platform {

// Broken-down time, as the Windows SYSTEMTIME record.
struct SystemTime {
  uint16_t year;
  uint16_t month;       // 1..12
  uint16_t day_of_week; // 0 = Sunday
  uint16_t day;         // 1..31
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
};

// Replaceable source of every clock below. All methods may be called from
// any thread at once.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint32_t TickCountMs() = 0;          // wraps after 2^32 ms
  virtual int64_t MonotonicNs() = 0;           // never goes back
  virtual int64_t UnixTimeMs() = 0;            // wall clock, UTC
  virtual int32_t UtcOffsetSeconds(int64_t unix_ms) = 0;  // local - UTC
};

// Installs a source (nullptr restores the system clocks). Not owned. Tests
// install before starting threads that read the clock and restore after.
void SetClockSource(ClockSource* source);

// The multimedia clock: milliseconds that wrap at 2^32.
uint32_t TickCountMs();
// Signed difference a - b of two tick counts; positive when a is later,
// correct across the wrap while the two lie within 2^31 ms of each other.
inline int32_t TickDiff(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(a - b);
}

// High-resolution counter and its frequency (ticks per second).
int64_t PerfCounter();
int64_t PerfFrequency();

// Milliseconds since 1970-01-01 UTC.
int64_t UnixTimeMs();
void GetSystemTime(SystemTime* out);
void GetLocalTime(SystemTime* out);
// The local broken-down time of an instant (ms since 1970 UTC), with the
// clock source's offset at that instant.
void UnixMsToLocalTime(int64_t unix_ms, SystemTime* out);
// Converts a UTC broken-down time (ms since 1970) both ways.
void UnixMsToSystemTime(int64_t unix_ms, SystemTime* out);
int64_t SystemTimeToUnixMs(const SystemTime& t);

// Setting the local clock goes through this hook. The default hook refuses
// (returns -1): the library only changes the machine's time when the host
// installs a hook that does so.
using SetLocalTimeHook = int (*)(const SystemTime& local_time);
void SetSetLocalTimeHook(SetLocalTimeHook hook);
int SetLocalTime(const SystemTime& local_time);

}  // namespace platform
