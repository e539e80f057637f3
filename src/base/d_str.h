// The growable text of the core, and bounded copy, append and print on plain
// character arrays.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

namespace orb {

// NUL-terminated text that owns its buffer. When the buffer exists,
// buffer[length] is NUL and length < capacity; a string made from a null
// pointer, moved from or cleared has no buffer (c_str() is then "").
class DStr {
 public:
  // The empty text in a one-byte buffer.
  DStr();
  // The whole C text; a null pointer gives a string without buffer.
  DStr(const char* text);  // NOLINT: implicit, so maps keyed by DStr take C texts
  // A copy; an empty source gives the default one-byte empty string.
  DStr(const DStr& other);
  DStr(DStr&& other) noexcept;
  ~DStr();

  DStr& operator=(const DStr& other);
  DStr& operator=(DStr&& other) noexcept;
  // The whole text; null changes nothing. Any text works, also one inside
  // this string's own buffer.
  DStr& operator=(const char* text);

  // Frees the buffer; length and capacity become 0. Returns 0.
  int32_t Clear();
  // -1 when n < 1. Grows the buffer to max(2 x capacity, n) when n is above
  // the capacity, keeping the text. Returns the capacity.
  int32_t Reserve(int32_t n);
  // Replaces the text with at most n characters of text (all of it when n is
  // negative), stopping at its NUL; reserves n + 1 bytes when n >= 0. A null
  // text changes nothing. The text may lie inside this string's buffer.
  DStr& Assign(const char* text, int32_t n = -1);
  // Appends at most n characters of text (all of it when n is negative); a
  // null text or n = 0 changes nothing. The text may lie inside this string.
  DStr& Append(const char* text, int32_t n = -1);
  // Replaces the text with the formatted one, growing as needed; an argument
  // may point into this string's own text. Returns the new length; -1 for a
  // null format (nothing changes) or a formatting error (the text becomes
  // empty).
  int32_t Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Appends the formatted text. Returns the new length; -1 for a null format
  // or a formatting error, and the text is then unchanged.
  int32_t AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int32_t FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  int32_t AppendFormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Removes the character at pos (pos == length removes nothing). 0, or -1
  // for pos < 0 or pos > length.
  int32_t EraseAt(int32_t pos);
  // The decimal form of the value.
  DStr& FromInt(int32_t value);
  DStr& FromInt64(int64_t value);

  // The ordering of text keys, over whole texts: negative, 0 or positive as
  // other compares with this string's text (strcmp(other, *this)). A null
  // other counts as the empty text. operator< orders as strcmp.
  int32_t Compare(const char* other) const;

  // The buffer as is (null when the string has none).
  char* GetBuffer() const { return m_buf.get(); }
  // Never null.
  const char* c_str() const { return m_buf ? m_buf.get() : ""; }
  int32_t GetLength() const { return m_length; }
  int32_t GetCapacity() const { return m_capacity; }
  bool IsEmpty() const { return m_length == 0; }

  friend bool operator==(const DStr& a, const DStr& b) { return b.Compare(a.c_str()) == 0; }
  friend bool operator!=(const DStr& a, const DStr& b) { return !(a == b); }
  friend bool operator<(const DStr& a, const DStr& b) { return a.Compare(b.c_str()) > 0; }
  friend bool operator>(const DStr& a, const DStr& b) { return b < a; }
  friend bool operator<=(const DStr& a, const DStr& b) { return !(b < a); }
  friend bool operator>=(const DStr& a, const DStr& b) { return !(a < b); }
  friend bool operator==(const DStr& a, const char* b) { return a.Compare(b) == 0; }
  friend bool operator!=(const DStr& a, const char* b) { return a.Compare(b) != 0; }
  friend bool operator==(const char* a, const DStr& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const char* a, const DStr& b) { return b.Compare(a) != 0; }

 private:
  // Writes len bytes of src at pos and terminates (length = pos + len). src
  // may point into the current buffer: it is read before the old buffer is
  // freed, and moved with memmove.
  void Put(int32_t pos, const char* src, int32_t len, int32_t room);
  // Frees the buffer, shown to the release probe first (d_wipe.h).
  void ReleaseBuffer();
  int32_t PrintAt(int32_t pos, const char* format, va_list args);

  std::unique_ptr<char[]> m_buf;
  int32_t m_length = 0;
  int32_t m_capacity = 0;
};

// Size of the path buffer that DStrCat appends into.
constexpr int32_t kDStrCatBufferSize = 2048;

// Copies min(strlen(src), size - 1) characters and a NUL; returns the number
// copied. 0 (nothing written) for a null pointer or size < 1. src may lie
// inside dest (a text moved down within its buffer).
int32_t DStrCopy(char* dest, const char* src, int32_t size);
// Appends src to the text in dest (size bytes), keeping at most size - 1
// characters. Returns the new length; 0 for a null pointer, size < 1, or a
// destination already holding size - 1 characters or more (or no NUL).
int32_t DStrCat(char* dest, int32_t size, const char* src);
// The same on a 2048-byte path buffer: at most 2047 characters.
inline int32_t DStrCat(char (&dest)[kDStrCatBufferSize], const char* src) {
  return DStrCat(dest, kDStrCatBufferSize, src);
}
// Bounded print. Returns n when the n characters fit in size - 1; else stores
// the text cut to size - 1 characters and returns size - 1. 0 for a null
// buffer or format or size < 1; -1 on a formatting error (the buffer then
// holds the empty text).
int32_t DSnprintf(char* buf, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t DVsnprintf(char* buf, int32_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

}  // namespace orb
