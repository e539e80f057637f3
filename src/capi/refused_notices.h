// The notices (alarms, device changes, status changes) that the delivery
// queue refused because it was full: every one is counted, and a log line
// tells of them at most once a second, with the total and the number since
// the previous line. What no line told of yet is told at shut-down.
#pragma once

#include <cstdint>

#include "platform/critical_section.h"

class RefusedNotices {
 public:
  static constexpr int64_t kReportIntervalMs = 1000;

  struct Report {
    uint64_t total = 0;  // refused since the queue was made
    uint64_t since = 0;  // refused since the previous line
  };

  // Any thread: one more notice refused at nowMs (a monotonic clock). True,
  // with report filled, when a line is due: the first refusal, and then the
  // first one a second or more after the previous line.
  bool Count(int64_t nowMs, Report* report) {
    platform::ScopedLock lock(m_lock);
    ++m_total;
    if (m_reported && nowMs - m_lastLineMs < kReportIntervalMs) return false;
    m_reported = true;
    m_lastLineMs = nowMs;
    return Take(report);
  }
  // Any thread: true, with report filled, when refusals are left that no
  // line told of.
  bool TakeUnreported(Report* report) {
    platform::ScopedLock lock(m_lock);
    return m_total != m_toldTotal && Take(report);
  }
  uint64_t Total() const {
    platform::ScopedLock lock(m_lock);
    return m_total;
  }

 private:
  bool Take(Report* report) QOVRA_REQUIRES(m_lock) {
    report->total = m_total;
    report->since = m_total - m_toldTotal;
    m_toldTotal = m_total;
    return true;
  }

  mutable platform::CriticalSection m_lock;
  uint64_t m_total QOVRA_GUARDED_BY(m_lock) = 0;
  uint64_t m_toldTotal QOVRA_GUARDED_BY(m_lock) = 0;  // the total of the last line
  bool m_reported QOVRA_GUARDED_BY(m_lock) = false;   // a line was written
  int64_t m_lastLineMs QOVRA_GUARDED_BY(m_lock) = 0;
};
