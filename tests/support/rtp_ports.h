// Local RTP ports for test processes that run side by side. Every process's
// port allocator starts at the same port, so processes running at once ask
// for the same ports in the same order, and a UDP open can find all four
// of its attempts taken by its neighbours. A test calls SpreadRtpLocalPorts
// before its first UDP open: the first call moves this process's allocator
// to a random place in its cycle; later calls do nothing.
#pragma once

#include <cstdint>
#include <random>

#include "rtp/rtp_server_base.h"

namespace qovra_test {

inline void SpreadRtpLocalPorts() {
  static const bool spread = [] {
    std::random_device seed;
    // The cycle has about 30000 even ports.
    const uint32_t steps = seed() % 30000;
    for (uint32_t i = 0; i < steps; ++i) RtpLocalPortAlloc();
    return true;
  }();
  (void)spread;
}

}  // namespace qovra_test
