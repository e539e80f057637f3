// The secrets that text messages carry: wiping what an encoded or received
// message holds of them, and the check that a credential fits the form.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/d_wipe.h"
#include "protocol/http_common.h"

// The body and the encoded output of a text message, which hold the
// secrets in clear once a message carrying them was encoded or received:
// as far as the last encode or decode wrote them (the body up to its
// length, its Content-Length or its text, with the NUL after it; the output
// up to its length), not the whole 17 KB. A message encoded again with other
// secrets is wiped before it, so that a shorter text leaves no tail of the
// earlier one.
inline void CFLWipeText(HTTPCommon& text) {
  size_t body = strnlen(reinterpret_cast<const char*>(text.m_body), HTTPCommon::kBodySize);
  if (text.m_bodyLength > 0 && static_cast<size_t>(text.m_bodyLength) > body) body = static_cast<size_t>(text.m_bodyLength);
  if (text.m_contentLength > 0 && static_cast<size_t>(text.m_contentLength) > body) {
    body = static_cast<size_t>(text.m_contentLength);
  }
  if (body > static_cast<size_t>(HTTPCommon::kBodySize)) body = HTTPCommon::kBodySize;
  orb::DWipe(text.m_body, body + 1);
  size_t output = text.m_outputLength > 0 ? static_cast<size_t>(text.m_outputLength) : 0;
  if (output > sizeof(text.m_output)) output = sizeof(text.m_output);
  orb::DWipe(text.m_output, output);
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
