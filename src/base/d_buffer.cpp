#include "base/d_buffer.h"

#include <cstring>

#include "base/d_wipe.h"

namespace orb {
namespace {

// n bytes left as they are (C++17 has no make_unique_for_overwrite).
std::unique_ptr<uint8_t[]> UninitializedBytes(int32_t n) {
  return std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(n)]);
}

}  // namespace

DBuffer::DBuffer(int32_t n)
    : m_data(std::make_unique<uint8_t[]>(n > 0 ? static_cast<size_t>(n) : 0)),
      m_capacity(n > 0 ? n : 0),
      m_size(m_capacity) {}

DBuffer::DBuffer(const void* data, int32_t n)
    // A copy is written whole at once: zeroing it first would only double
    // the bytes touched on the send path, which pays for the wipe instead.
    : m_data(data != nullptr && n > 0 ? UninitializedBytes(n)
                                      : std::make_unique<uint8_t[]>(n > 0 ? static_cast<size_t>(n) : 0)),
      m_capacity(n > 0 ? n : 0),
      m_size(m_capacity) {
  if (m_capacity > 0 && data != nullptr)
    std::memcpy(m_data.get(), data, static_cast<size_t>(m_capacity));
}

DBuffer::~DBuffer() {
  DWipe(m_data.get(), static_cast<size_t>(m_wipeLength));
  DProbeRelease(m_data.get(), static_cast<size_t>(m_capacity));
}

int32_t DBuffer::SetSize(int32_t size) {
  if (size < 0 || size > m_capacity) return -1;
  m_size = size;
  if (m_wipeUsed && size > m_wipeLength) m_wipeLength = size;
  return 0;
}

}  // namespace orb
