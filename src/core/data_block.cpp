#include "core/data_block.h"

#include <cstring>
#include <new>

#include "base/d_wipe.h"

namespace Qovra {
namespace {

// length zero bytes and a NUL; null when memory runs out.
std::unique_ptr<char[]> NewZeroedBlock(uint32_t length) {
  try {
    return std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool DataBlock::Allocate(uint32_t length) {
  Clear();
  if (length == 0) return true;
  m_data = NewZeroedBlock(length);
  if (!m_data) return false;
  m_length = length;
  return true;
}

bool DataBlock::Assign(const void* data, uint32_t length) {
  if (data == nullptr || length == 0) {
    Clear();
    return true;
  }
  // Copied before the old block goes: data may point into it.
  std::unique_ptr<char[]> copy = NewZeroedBlock(length);
  if (!copy) {
    Clear();
    return false;
  }
  std::memcpy(copy.get(), data, length);
  m_data = std::move(copy);
  m_length = length;
  return true;
}

void DataBlock::WipeAndClear() {
  if (m_data) {
    const size_t size = static_cast<size_t>(m_length) + 1;
    orb::DWipe(m_data.get(), size);
    orb::DProbeRelease(m_data.get(), size);
  }
  Clear();
}

void DataBlock::Clear() {
  m_data.reset();
  m_length = 0;
}

}  // namespace Qovra
