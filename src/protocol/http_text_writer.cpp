/*
 * Appends text and numbers to a fixed buffer. Each number is first formatted in a local array,
 * then passes through the string_view Append, which checks the room. A piece that does not fit is
 * dropped whole and clears m_ok, after which later appends write nothing.
 */
#include "protocol/http_text_writer.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace protocol {

HTTPTextWriter::HTTPTextWriter(char* buf, size_t capacity) : m_buf(buf), m_capacity(capacity) {
  if (m_capacity > 0) m_buf[0] = '\0';
}

HTTPTextWriter& HTTPTextWriter::Append(std::string_view text) {
  if (!m_ok) return *this;
  // m_length never exceeds m_capacity, so this subtraction cannot wrap.
  if (text.size() > m_capacity - m_length) {
    m_ok = false;
    return *this;
  }
  if (!text.empty()) std::memcpy(m_buf + m_length, text.data(), text.size());
  m_length += text.size();
  // An exact fill succeeds but leaves no NUL.
  if (m_length < m_capacity) m_buf[m_length] = '\0';
  return *this;
}

HTTPTextWriter& HTTPTextWriter::Append(char c) { return Append(std::string_view(&c, 1)); }

HTTPTextWriter& HTTPTextWriter::AppendUnsigned(uint64_t value) {
  // Filled from the end, lowest digit first; UINT64_MAX needs all 20.
  char digits[20];
  size_t n = 0;
  do {
    digits[sizeof(digits) - 1 - n] = static_cast<char>('0' + value % 10);
    value /= 10;
    ++n;
  } while (value != 0);
  return Append(std::string_view(digits + sizeof(digits) - n, n));
}

HTTPTextWriter& HTTPTextWriter::AppendSigned(int64_t value) {
  if (value >= 0) return AppendUnsigned(static_cast<uint64_t>(value));
  Append('-');
  // Unsigned negation also handles INT64_MIN: -5 casts to 2^64 - 5, and subtracting that from 0
  // wraps to 5.
  return AppendUnsigned(uint64_t(0) - static_cast<uint64_t>(value));
}

HTTPTextWriter& HTTPTextWriter::AppendFixed(double value) {
  // "%f" as the C locale prints it, whatever locale the host set: the
  // peers read a "." for the decimal point.
  char text[64];
  const std::to_chars_result printed =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
  // 1e70, for instance, overflows the 64 characters.
  if (printed.ec != std::errc()) {
    m_ok = false;
    return *this;
  }
  return Append(std::string_view(text, static_cast<size_t>(printed.ptr - text)));
}

}  // namespace protocol
