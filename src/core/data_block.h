// A block of bytes that a command body owns: a heap copy with a NUL after its
// last byte, so that a text block reads as a C string.
#pragma once

#include <cstdint>
#include <memory>

namespace Qovra {

class DataBlock {
 public:
  DataBlock() = default;
  DataBlock(DataBlock&&) noexcept = default;
  DataBlock& operator=(DataBlock&&) noexcept = default;
  DataBlock(const DataBlock&) = delete;
  DataBlock& operator=(const DataBlock&) = delete;

  // Replaces the block with a copy of length bytes of data (which may lie in
  // this block) and a NUL. A null data or length 0 leaves the block empty.
  // False, and the block empty, when memory runs out.
  bool Assign(const void* data, uint32_t length);
  // Replaces the block with length zero bytes and a NUL, to be filled in
  // place. Length 0 leaves the block empty. False when memory runs out.
  bool Allocate(uint32_t length);
  void Clear();
  // As Clear, for a block that may hold a secret: the bytes are wiped and
  // shown to the release probe (base/d_wipe.h) before they are freed.
  void WipeAndClear();

  // Null when empty.
  char* Data() { return m_data.get(); }
  const char* Data() const { return m_data.get(); }
  // Never null: the empty text when empty.
  const char* Text() const { return m_data ? m_data.get() : ""; }
  uint32_t Length() const { return m_length; }
  bool IsEmpty() const { return m_length == 0; }

 private:
  std::unique_ptr<char[]> m_data;
  uint32_t m_length = 0;
};

}  // namespace Qovra
