// Intrusive reference counting of the media runtime: socket rows, locks,
// protocol messages and RTP packets are counted through it.
#pragma once

#include <atomic>
#include <cstdint>

// A new object has count 0; its creator takes the first reference itself.
// The release that brings the count to 0 or below destroys the object on the
// releasing thread.
class AX_IAddRefAble {
 public:
  // Any thread. Returns the new count.
  virtual int AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Any thread. Returns the new count, or 0 once the object is destroyed.
  // Pooled classes override it to recycle instead of deleting.
  virtual int Release() {
    const int left = DecrementRef();
    if (left > 0) return left;
    delete this;
    return 0;
  }
  // A snapshot, for tests and diagnostics only.
  int GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

  AX_IAddRefAble(const AX_IAddRefAble&) = delete;
  AX_IAddRefAble& operator=(const AX_IAddRefAble&) = delete;

 protected:
  AX_IAddRefAble() = default;
  virtual ~AX_IAddRefAble() = default;

  // Atomically lowers the count and returns the new value, for overrides of
  // Release.
  int DecrementRef() { return m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<int32_t> m_refCount{0};
};
