// A counted byte buffer: the unit of the socket engine's send and receive
// paths. The buffer owns its array; size is the part in use. A buffer marked
// to be wiped (a copy of bytes that may carry a secret, or bytes received
// from a peer) is zeroed before its array is freed.
#pragma once

#include <cstdint>
#include <memory>

#include "base/d_ref_obj.h"

namespace orb {

class DBuffer : public DRefObj {
 public:
  // n zeroed bytes; capacity and size n (a negative n counts as 0).
  explicit DBuffer(int32_t n);
  // A copy of n bytes of data; capacity and size n. A null data with n > 0
  // gives n zero bytes.
  DBuffer(const void* data, int32_t n);

  uint8_t* GetData() const { return m_data.get(); }
  int32_t GetCapacity() const { return m_capacity; }
  int32_t GetSize() const { return m_size; }
  // 0, or -1 when size is outside 0..capacity (the size is then unchanged).
  int32_t SetSize(int32_t size);
  // The owner, before the buffer is shared: the whole array is wiped when
  // the buffer is released.
  void WipeOnRelease() { m_wipeLength = m_capacity; }
  // For a buffer that bytes are received into: the part in use now, and
  // every larger part set in use later, is wiped when the buffer is
  // released; bytes never written are not wiped again.
  void WipeUsedOnRelease() {
    m_wipeUsed = true;
    if (m_size > m_wipeLength) m_wipeLength = m_size;
  }

 protected:
  ~DBuffer() override;

 private:
  std::unique_ptr<uint8_t[]> m_data;
  int32_t m_capacity;
  int32_t m_size;
  int32_t m_wipeLength = 0;  // bytes wiped at release, from the start
  bool m_wipeUsed = false;
};

}  // namespace orb
