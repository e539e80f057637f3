/*
 * Checks the platform clock by putting a fixed source and a local-time hook in place of the real
 * ones, then comparing the results with known dates. Source and hook are process-wide, so each
 * test that installs one passes nullptr afterwards.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

class FixedClock : public platform::ClockSource {
 public:
  uint32_t tick = 0;
  int64_t unix_ms = 0;
  int32_t offset = 0;
  uint32_t TickCountMs() override { return tick; }
  int64_t MonotonicNs() override { return static_cast<int64_t>(tick) * 1000000; }
  int64_t UnixTimeMs() override { return unix_ms; }
  int32_t UtcOffsetSeconds(int64_t) override { return offset; }
};

// The unsigned difference wraps and is read as signed: 0xFFFFFFFB is 5 below the wrap, so 5 minus
// it gives 10.
TEST(Clock, TickDifferenceIsSignedAcrossTheWrap) {
  EXPECT_EQ(10, platform::TickDiff(5u, 0xFFFFFFFBu));
  EXPECT_EQ(-10, platform::TickDiff(0xFFFFFFFBu, 5u));
  EXPECT_EQ(0, platform::TickDiff(7u, 7u));
}

TEST(Clock, ReplacedSourceDrivesEveryClock) {
  FixedClock fake;
  fake.tick = 0xFFFFFFF0u;
  fake.unix_ms = 951782400123LL;  // 2000-02-29 00:00:00.123 UTC
  fake.offset = 8 * 3600;
  platform::SetClockSource(&fake);
  EXPECT_EQ(0xFFFFFFF0u, platform::TickCountMs());
  platform::SystemTime utc{}, local{};
  platform::GetSystemTime(&utc);
  platform::GetLocalTime(&local);
  // Removed before fake, a local object, goes out of scope.
  platform::SetClockSource(nullptr);
  EXPECT_EQ(2000, utc.year);
  EXPECT_EQ(2, utc.month);
  EXPECT_EQ(29, utc.day);
  EXPECT_EQ(2, utc.day_of_week);  // a Tuesday
  EXPECT_EQ(123, utc.millisecond);
  EXPECT_EQ(8, local.hour);
}

TEST(Clock, BrokenDownTimeRoundTrips) {
  // Includes both ends of a day: 86399999 is the last millisecond of 1 January 1970.
  const int64_t cases[] = {0, 86399999, 951782400123LL, 4102444799999LL, 1798675200000LL};
  for (int64_t ms : cases) {
    platform::SystemTime t{};
    platform::UnixMsToSystemTime(ms, &t);
    EXPECT_EQ(ms, platform::SystemTimeToUnixMs(t)) << ms;
  }
}

TEST(Clock, SettingLocalTimeGoesThroughTheHook) {
  // Static, so the lambda below can write to it without a capture.
  static platform::SystemTime seen{};
  platform::SystemTime t{};
  t.year = 2026;
  EXPECT_EQ(-1, platform::SetLocalTime(t));  // the default hook refuses
  platform::SetSetLocalTimeHook([](const platform::SystemTime& v) { seen = v; return 0; });
  EXPECT_EQ(0, platform::SetLocalTime(t));
  platform::SetSetLocalTimeHook(nullptr);
  EXPECT_EQ(2026, seen.year);
}

}  // namespace
