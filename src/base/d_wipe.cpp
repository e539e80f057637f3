/*
 * Holds one process-wide probe pointer, which is swapped atomically.
 */
#include "base/d_wipe.h"

#include <atomic>

namespace orb {

namespace {
std::atomic<DReleaseProbe> g_releaseProbe{nullptr};
}  // namespace

void DSetReleaseProbe(DReleaseProbe probe) { g_releaseProbe.store(probe, std::memory_order_release); }

void DProbeRelease(const void* data, size_t size) {
  // Loaded once, so the pointer checked is the one called, even if replaced meanwhile.
  const DReleaseProbe probe = g_releaseProbe.load(std::memory_order_acquire);
  if (probe != nullptr && data != nullptr && size != 0) probe(data, size);
}

}  // namespace orb
