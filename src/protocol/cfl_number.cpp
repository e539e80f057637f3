#include "protocol/cfl_number.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "protocol/text_scan.h"

namespace protocol {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Splits "[blanks][sign]digits..." into the sign and the run of digits.
struct DigitRun {
  bool negative = false;
  std::string_view digits;
};

DigitRun FindDigits(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  DigitRun run;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    run.negative = text[i] == '-';
    ++i;
  }
  size_t end = i;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  run.digits = text.substr(i, end - i);
  return run;
}

// Accumulates digits; false when the value passes limit.
template <typename T>
bool Accumulate(std::string_view digits, T limit, T* value) {
  T v = 0;
  // Up to digits10 digits cannot pass the type's range; only a narrower
  // limit needs the check on each digit.
  if (limit == std::numeric_limits<T>::max() && digits.size() <= static_cast<size_t>(std::numeric_limits<T>::digits10)) {
    for (char c : digits) v = static_cast<T>(v * 10 + static_cast<T>(c - '0'));
    *value = v;
    return true;
  }
  for (char c : digits) {
    const T d = static_cast<T>(c - '0');
    if (v > (limit - d) / 10) return false;
    v = static_cast<T>(v * 10 + d);
  }
  *value = v;
  return true;
}

template <typename U>
U ParseUnsigned(std::string_view text) {
  const DigitRun run = FindDigits(text);
  U value = 0;
  if (!Accumulate<U>(run.digits, std::numeric_limits<U>::max(), &value)) {
    return std::numeric_limits<U>::max();
  }
  return run.negative ? static_cast<U>(U(0) - value) : value;
}

template <typename S>
S ParseSigned(std::string_view text) {
  using U = std::make_unsigned_t<S>;
  const DigitRun run = FindDigits(text);
  const U max_magnitude =
      run.negative ? static_cast<U>(std::numeric_limits<S>::max()) + 1 : static_cast<U>(std::numeric_limits<S>::max());
  U magnitude = 0;
  if (!Accumulate<U>(run.digits, max_magnitude, &magnitude)) {
    return run.negative ? std::numeric_limits<S>::min() : std::numeric_limits<S>::max();
  }
  return run.negative ? static_cast<S>(U(0) - magnitude) : static_cast<S>(magnitude);
}

}  // namespace

uint32_t ParseUnsigned32(std::string_view text) { return ParseUnsigned<uint32_t>(text); }
uint64_t ParseUnsigned64(std::string_view text) { return ParseUnsigned<uint64_t>(text); }
int32_t ParseSigned32(std::string_view text) { return ParseSigned<int32_t>(text); }
int64_t ParseSigned64(std::string_view text) { return ParseSigned<int64_t>(text); }

double ParseDouble(std::string_view text) {
  // As strtod reads a decimal text in the C locale, whatever locale the
  // host set: blanks and a "+" before the digits; 0 without digits.
  text = text.substr(0, 63);
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  double value = 0;
  const std::from_chars_result read = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    // Beyond a double either way: strtod's infinity or denormal/0.
    char buf[64];
    CopyCut(buf, text.substr(at));
    return std::strtod(buf, nullptr);
  }
  return read.ec == std::errc() ? value : 0.0;
}

bool ParseStrictLength(std::string_view text, int64_t limit, int32_t* out) {
  if (text.empty() || text.size() > 10) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > limit || value > std::numeric_limits<int32_t>::max()) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

}  // namespace protocol
