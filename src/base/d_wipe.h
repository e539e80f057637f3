// Wiping of secrets (passwords) before their memory is freed or reused. A
// plain memset before a free may be dropped by the compiler as a dead store;
// a compiler barrier after it, which claims to read the bytes, keeps it.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/d_str.h"

namespace orb {

inline void DWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
#if defined(__GNUC__) || defined(__clang__)
  std::memset(data, 0, size);
  __asm__ __volatile__("" : : "r"(data) : "memory");
#else
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size-- > 0) *p++ = 0;
#endif
}

template <size_t N>
void DWipe(char (&text)[N]) {
  DWipe(text, N);
}

// The whole buffer a string holds, then the string emptied.
inline void DWipe(DStr& text) {
  if (char* buffer = text.GetBuffer()) DWipe(buffer, static_cast<size_t>(text.GetCapacity()));
  text.Clear();
}

}  // namespace orb
