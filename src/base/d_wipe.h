// Wiping of secrets (passwords) before their memory is freed or reused. A
// plain memset before a free may be dropped by the compiler as a dead store;
// a compiler barrier after it, which claims to read the bytes, keeps it.
//
// The release probe is a test hook over the library's own buffers that may
// hold a secret on its way out (the socket engine's buffers, growable
// strings, the text messages' body and output areas, the C interface's
// copies): each of them is shown to the probe as it is released, after its
// wipe and just before its memory is freed or goes out of scope, so that a
// test can look for a secret left behind without scanning process memory.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/d_str.h"

namespace orb {

// Called with the bytes of a buffer being released; any thread, at the
// same time from several.
using DReleaseProbe = void (*)(const void* data, size_t size);
// Tests only: installs the probe (null removes it). Any thread; a release
// running meanwhile may still reach the previous probe.
void DSetReleaseProbe(DReleaseProbe probe);
// Owners of such buffers, right before the memory goes: hands it to the
// probe when one is installed (one atomic load otherwise).
void DProbeRelease(const void* data, size_t size);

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

// A secret field of an object being destroyed: wiped, then shown to the
// release probe.
template <size_t N>
void DWipeReleased(char (&text)[N]) {
  DWipe(text, N);
  DProbeRelease(text, N);
}

// The whole buffer a string holds, then the string emptied.
inline void DWipe(DStr& text) {
  if (char* buffer = text.GetBuffer()) DWipe(buffer, static_cast<size_t>(text.GetCapacity()));
  text.Clear();
}

}  // namespace orb
