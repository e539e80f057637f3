// A caller's fixed-width text field read as a C string: at most the field's
// width, so that a field without a NUL is never read beyond its end.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/d_field_text.h"
#include "base/d_wipe.h"

template <size_t N>
class CallerText {
 public:
  // field points at a char[N] of the caller; null reads as the empty text.
  explicit CallerText(const char* field) {
    m_text[0] = '\0';
    // A full field without a NUL keeps its first N - 1 characters.
    orb::DFieldCopy(m_text, field);
  }

  const char* c_str() const { return m_text; }
  bool empty() const { return m_text[0] == '\0'; }

 protected:
  char m_text[N];
};

// A caller's secret (a password) read the same way; the copy is wiped when
// it goes out of scope.
template <size_t N>
class CallerSecret : public CallerText<N> {
 public:
  using CallerText<N>::CallerText;
  ~CallerSecret() { orb::DWipeReleased(this->m_text); }
  CallerSecret(const CallerSecret&) = delete;
  CallerSecret& operator=(const CallerSecret&) = delete;
};
