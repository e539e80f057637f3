// What a host's status callback saw, for the end-to-end tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "qovra/qovra.h"

namespace integration_test {

// Gathers the statuses handed to Record, whose user pointer must be a live StatusLog. Record and
// Count take the same lock, so a test may count while a callback on another thread appends.
struct StatusLog {
  std::mutex lock;
  std::vector<int32_t> statuses;

  static void QOVRA_CALL Record(int32_t, int32_t status, void* user) {
    auto* log = static_cast<StatusLog*>(user);
    std::lock_guard<std::mutex> guard(log->lock);
    log->statuses.push_back(status);
  }
  size_t Count(int32_t status) {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (int32_t s : statuses) n += s == status;
    return n;
  }
};

}  // namespace integration_test
