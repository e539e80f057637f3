// A cursor over a fixed output area. Every append is bounded by the area; an
// append that does not fit writes nothing and marks the writer failed, so an
// encoder checks once at the end instead of after every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace protocol {

class HTTPTextWriter {
 public:
  // Writes into buf, at most capacity bytes in all. While there is room the
  // text is kept NUL-terminated; the NUL is not counted in Length().
  HTTPTextWriter(char* buf, size_t capacity);

  HTTPTextWriter& Append(std::string_view text);
  HTTPTextWriter& Append(char c);
  HTTPTextWriter& AppendUnsigned(uint64_t value);
  HTTPTextWriter& AppendSigned(int64_t value);
  // "%f": six decimals, a "." for the decimal point in any locale.
  HTTPTextWriter& AppendFixed(double value);

  bool Ok() const { return m_ok; }
  size_t Length() const { return m_length; }
  // Bytes still free.
  size_t Room() const { return m_capacity - m_length; }
  const char* Data() const { return m_buf; }

 private:
  char* m_buf;
  size_t m_capacity;
  size_t m_length = 0;
  bool m_ok = true;
};

}  // namespace protocol
