/*
 * Gives the program its time through a replaceable clock source and converts between Unix
 * milliseconds and calendar fields. The free functions load the current source atomically and
 * forward to it, so a replacement takes effect for later calls. The calendar arithmetic is done
 * here in UTC; local time is the same conversion after adding the source's offset.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace platform {
namespace {

class SystemClockSource final : public ClockSource {
 public:
  uint32_t TickCountMs() override {
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned differences stay right across one wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNs()) / 1000000ULL);
  }
  int64_t MonotonicNs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  }
  int64_t UnixTimeMs() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000LL + ts.tv_nsec / 1000000L;
  }
  int32_t UtcOffsetSeconds(int64_t unix_ms) override {
    time_t secs = static_cast<time_t>(unix_ms / 1000);
    struct tm local;
    localtime_r(&secs, &local);
    // The offset in force at that moment, so summer time is included.
    return static_cast<int32_t>(local.tm_gmtoff);
  }
};

SystemClockSource g_system_clock;
std::atomic<ClockSource*> g_clock{&g_system_clock};

int RefuseSetLocalTime(const SystemTime&) { return -1; }
std::atomic<SetLocalTimeHook> g_set_time_hook{&RefuseSetLocalTime};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

void SetClockSource(ClockSource* source) {
  // Only the pointer is kept, so the source must live as long as it is installed. Null restores
  // the system clock.
  g_clock.store(source != nullptr ? source : &g_system_clock);
}

uint32_t TickCountMs() { return g_clock.load()->TickCountMs(); }
int64_t PerfCounter() { return g_clock.load()->MonotonicNs(); }
int64_t PerfFrequency() { return 1000000000LL; }
int64_t UnixTimeMs() { return g_clock.load()->UnixTimeMs(); }

void UnixMsToSystemTime(int64_t unix_ms, SystemTime* out) {
  if (out == nullptr) return;
  int64_t days = unix_ms / 86400000LL;
  int64_t rem = unix_ms % 86400000LL;
  // Division truncates toward zero, so times before 1970 need a step back: -1 ms gives day -1 and
  // 86399999 ms, the last millisecond of 1969-12-31.
  if (rem < 0) {
    rem += 86400000LL;
    --days;
  }
  // civil_from_days
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March: 0 is March, 10 is January. The year line adds back the year for January
  // and February.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  out->year = static_cast<uint16_t>(y);
  out->month = static_cast<uint16_t>(m);
  out->day = static_cast<uint16_t>(d);
  // Adding 11 keeps the sum positive for negative days: day 0 gives 4, day -1 gives 3.
  out->day_of_week = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was Thursday
  out->hour = static_cast<uint16_t>(rem / 3600000);
  out->minute = static_cast<uint16_t>(rem / 60000 % 60);
  out->second = static_cast<uint16_t>(rem / 1000 % 60);
  out->millisecond = static_cast<uint16_t>(rem % 1000);
}

int64_t SystemTimeToUnixMs(const SystemTime& t) {
  const int64_t days = DaysFromCivil(t.year, t.month, t.day);
  return ((days * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL + t.millisecond;
}

void GetSystemTime(SystemTime* out) { UnixMsToSystemTime(UnixTimeMs(), out); }

void GetLocalTime(SystemTime* out) {
  // Loaded once, so the time and its offset come from the same source.
  ClockSource* clock = g_clock.load();
  const int64_t now = clock->UnixTimeMs();
  UnixMsToSystemTime(now + static_cast<int64_t>(clock->UtcOffsetSeconds(now)) * 1000, out);
}

void UnixMsToLocalTime(int64_t unix_ms, SystemTime* out) {
  UnixMsToSystemTime(unix_ms + static_cast<int64_t>(g_clock.load()->UtcOffsetSeconds(unix_ms)) * 1000, out);
}

void SetSetLocalTimeHook(SetLocalTimeHook hook) {
  g_set_time_hook.store(hook != nullptr ? hook : &RefuseSetLocalTime);
}

int SetLocalTime(const SystemTime& local_time) { return g_set_time_hook.load()(local_time); }

}  // namespace platform
