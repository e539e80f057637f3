// Windows-style event: manual or auto reset. A signal given while nobody
// waits stays set until a wait consumes it (auto) or Reset clears it (manual).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class Event {
 public:
  static constexpr int32_t kInfinite = -1;
  enum WaitResult { kTimedOut = 0, kSignalled = 1 };

  explicit Event(bool manual_reset = false, bool initially_set = false)
      : m_manual(manual_reset), m_set(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Any thread. Auto reset wakes one waiter, manual reset wakes all.
  void Set();
  // Any thread.
  void Reset();
  // Any thread. timeout_ms < 0 waits without limit; 0 only polls.
  WaitResult Wait(int32_t timeout_ms);

 private:
  const bool m_manual;
  bool m_set;  // guarded by m_mutex
  std::mutex m_mutex;
  std::condition_variable m_cond;
};

}  // namespace platform
