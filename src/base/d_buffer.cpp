#include "base/d_buffer.h"

#include <cstring>

#include "base/d_wipe.h"

namespace orb {

DBuffer::DBuffer(int32_t n)
    : m_data(std::make_unique<uint8_t[]>(n > 0 ? static_cast<size_t>(n) : 0)),
      m_capacity(n > 0 ? n : 0),
      m_size(m_capacity) {}

DBuffer::DBuffer(const void* data, int32_t n) : DBuffer(n) {
  if (m_capacity > 0 && data != nullptr)
    std::memcpy(m_data.get(), data, static_cast<size_t>(m_capacity));
}

DBuffer::~DBuffer() {
  if (m_wipeOnRelease) DWipe(m_data.get(), static_cast<size_t>(m_capacity));
  DProbeRelease(m_data.get(), static_cast<size_t>(m_capacity));
}

int32_t DBuffer::SetSize(int32_t size) {
  if (size < 0 || size > m_capacity) return -1;
  m_size = size;
  return 0;
}

}  // namespace orb
