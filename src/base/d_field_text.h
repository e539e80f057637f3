// Text in fixed fields (char arrays of the records and bodies): the one way
// to read one, and to cut and terminate a text into one. A field is never
// read past its end, also when it holds no NUL, and is always terminated
// after a copy.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace orb {

// The text held in a field: up to its NUL, never past the field.
template <size_t N>
std::string_view DFieldView(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// Copies at most size - 1 bytes of text and a NUL into dst (size 0: nothing).
// The bytes copied.
inline size_t DFieldCopy(char* dst, size_t size, std::string_view text) {
  if (size == 0) return 0;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  if (n > 0) std::memmove(dst, text.data(), n);
  dst[n] = '\0';
  return n;
}

// Copies text into a field, cut to its width less one. The bytes copied.
template <size_t N>
size_t DFieldCopy(char (&field)[N], std::string_view text) {
  static_assert(N > 0, "a field has room for its NUL");
  return DFieldCopy(field, N, text);
}

// A C string into a field, cut as above and never read past the field's
// width; a null text leaves the field as it was (0). (A template on the
// pointer, so that an array source takes the overload below, which knows
// its width.)
template <size_t N, class Text,
          std::enable_if_t<std::is_same<Text, const char*>::value ||
                               std::is_same<Text, char*>::value ||
                               std::is_same<Text, std::nullptr_t>::value,
                           int> = 0>
size_t DFieldCopy(char (&field)[N], Text text) {
  if (text == nullptr) return 0;
  return DFieldCopy(field, std::string_view(text, strnlen(text, N - 1)));
}

// Another field (or a literal) into a field: the source is read up to its
// NUL and never past its end.
template <size_t N, size_t M>
size_t DFieldCopy(char (&field)[N], const char (&source)[M]) {
  return DFieldCopy(field, DFieldView(source));
}

}  // namespace orb
