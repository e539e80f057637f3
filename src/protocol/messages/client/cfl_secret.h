// Wiping of secrets that messages carry (login and device passwords). A
// plain memset before a free may be dropped by the compiler; these writes
// go through a volatile pointer so they stay.
#pragma once

#include <cstddef>

#include "protocol/http_common.h"

inline void CFLWipeSecret(void* data, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size-- > 0) *p++ = 0;
}

template <size_t N>
void CFLWipeSecret(char (&text)[N]) {
  CFLWipeSecret(text, N);
}

// The body and the encoded output of a text message, which hold the
// secrets in clear once a message carrying them was encoded or received.
inline void CFLWipeText(HTTPCommon& text) {
  CFLWipeSecret(text.m_body, sizeof(text.m_body));
  CFLWipeSecret(text.m_output, sizeof(text.m_output));
  text.m_bodyLength = 0;
  text.m_outputLength = 0;
}

// A user name or password that the form carries as it stands. "&" would
// start another pair and "=" move the server's split (it cuts a pair at its
// last "="), so the server could read another user; CR or LF would end the
// line.
inline bool CFLCredentialFits(const char* text, size_t size) {
  for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c == '&' || c == '=' || c == '\r' || c == '\n') return false;
  }
  return true;
}

template <size_t N>
bool CFLCredentialFits(const char (&text)[N]) {
  return CFLCredentialFits(text, N);
}
