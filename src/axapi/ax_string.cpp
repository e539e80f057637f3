/*
 * Copies, appends, formats, parses and trims C strings in buffers whose size the caller gives. The
 * copying functions end in AX_strlcpy, which does the cutting and writes the NUL: the append calls
 * it on the free tail of the buffer, the counted copy with a smaller size, the field functions
 * with a start or length found by searching the text. No state is kept between calls.
 */
#include "axapi/ax_string.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\b';
}

}  // namespace

int AX_strlcpy(char* dst, const char* src, size_t size) {
  if (dst == nullptr || size == 0) return 0;
  if (src == nullptr) {
    dst[0] = '\0';
    return 0;
  }
  size_t n = 0;
  // The bound is tested before src[n] is read, which lets AX_strlcpyn take a src without a NUL.
  // Size 4 and "abcdef" stop at n = 3: "abc" is stored and 3 returned.
  while (n + 1 < size && src[n] != '\0') {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
  return static_cast<int>(n);
}

int AX_strlcat(char* dst, size_t size, const char* src) {
  if (dst == nullptr || src == nullptr || size == 0) return 0;
  const void* nul = std::memchr(dst, '\0', size - 1);
  if (nul == nullptr) {
    dst[size - 1] = '\0';
    return 0;
  }
  const size_t used = static_cast<size_t>(static_cast<const char*>(nul) - dst);
  return AX_strlcpy(dst + used, src, size - used);
}

int AX_strlcpyn(char* dst, size_t size, const char* src, size_t count) {
  if (dst == nullptr) return 0;
  // The extra 1 is room for the NUL. Adding it only when count < size keeps it from overflowing
  // for a huge count.
  const size_t effective = count < size ? count + 1 : size;
  return AX_strlcpy(dst, src, effective);
}

int AX_vsnprintf(char* dst, int size, const char* format, va_list args) {
  if (dst == nullptr || size <= 0) return -1;
  const int needed = std::vsnprintf(dst, static_cast<size_t>(size), format, args);
  // vsnprintf returns the length the whole text would have had: 10 characters into size 8 give
  // needed = 10, and 7 is returned.
  if (needed < 0 || needed >= size) {
    dst[size - 1] = '\0';
    return size - 1;
  }
  return needed;
}

int AX_snprintf(char* dst, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = AX_vsnprintf(dst, size, format, args);
  va_end(args);
  return written;
}

int AX_atoi(const char* text) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  if (length == 0) return 0;
  // The weights are 32-bit signed numbers from 10^(length-1) down, each the
  // previous divided by 10; products and sum wrap as two's complement. The
  // wrapping is done on unsigned values so that long texts stay defined.
  uint32_t weight_bits = 1;
  for (size_t i = 1; i < length; ++i) weight_bits *= 10u;
  int32_t weight = static_cast<int32_t>(weight_bits);
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    // "123" sums 100 + 20 + 3. A character that is no digit still counts by its code: "12a" gives
    // 100 + 20 + 49 = 169.
    const int32_t digit = static_cast<int32_t>(static_cast<unsigned char>(text[i])) - 48;
    sum += static_cast<uint32_t>(digit) * static_cast<uint32_t>(weight);
    weight /= 10;
  }
  return static_cast<int32_t>(sum);
}

int AX_GetField(char* dst, size_t size, const char* text, char separator) {
  if (text == nullptr) {
    AX_strlcpy(dst, nullptr, size);
    return 0;
  }
  const char* sep = std::strchr(text, separator);
  if (separator == '\0') sep = nullptr;  // strchr finds the terminator itself
  const char* crlf = std::strstr(text, "\r\n");
  const char* end = sep;
  // With ';' as separator, "a\r\nb;c" yields "a", because the line end comes before the separator.
  if (end == nullptr || (crlf != nullptr && crlf < end)) end = crlf;
  if (end == nullptr) {
    AX_strlcpy(dst, text, size);
  } else {
    AX_strlcpyn(dst, size, text, static_cast<size_t>(end - text));
  }
  return 0;
}

int AX_GetNthField(char* dst, size_t size, const char* text, char separator, int n) {
  if (text != nullptr && n > 1 && separator != '\0') {
    int seen = 0;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == separator && ++seen == n - 1) return AX_GetField(dst, size, p + 1, separator);
    }
  }
  return AX_GetField(dst, size, text, separator);
}

int AX_GetAfter(char* dst, size_t size, const char* text, char separator) {
  if (text == nullptr || separator == '\0') return 0;
  const char* sep = std::strchr(text, separator);
  if (sep == nullptr) return 0;
  AX_strlcpy(dst, sep + 1, size);
  return 0;
}

char* AX_StrTrim(char* text) {
  if (text == nullptr) return nullptr;
  size_t end = std::strlen(text);
  while (end > 0 && IsBlank(text[end - 1])) --end;
  text[end] = '\0';
  size_t start = 0;
  while (start < end && IsBlank(text[start])) ++start;
  // The regions overlap, hence memmove; the + 1 takes the NUL along. For " ab " end is 3 and start
  // 1, so 3 bytes move.
  if (start > 0) std::memmove(text, text + start, end - start + 1);
  return text;
}
