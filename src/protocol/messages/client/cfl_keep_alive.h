// The heartbeat period that a login answer's "expires" (seconds) sets:
// two thirds of it, so a beat always lands before the server drops the
// session. A peer's value must not become a 0 ms timer (a timer storm) nor
// wrap in 32 bits, so the period is worked out in 64 bits and bounded.
#pragma once

#include <cstdint>

class CFLKeepAlive {
 public:
  static constexpr uint32_t kMinPeriodMs = 1000;
  // Beating more often than the server needs is harmless; an absurd
  // "expires" is taken as this.
  static constexpr uint32_t kMaxPeriodMs = 10 * 60 * 1000;

  // expires x 2000 / 3 milliseconds within [kMinPeriodMs, kMaxPeriodMs];
  // 0 for an expires of 0, which the caller takes as a failed login.
  static constexpr uint32_t HeartbeatPeriodMs(uint32_t expiresSeconds) {
    if (expiresSeconds == 0) return 0;
    const uint64_t period = static_cast<uint64_t>(expiresSeconds) * 2000 / 3;
    if (period < kMinPeriodMs) return kMinPeriodMs;
    if (period > kMaxPeriodMs) return kMaxPeriodMs;
    return static_cast<uint32_t>(period);
  }
};
