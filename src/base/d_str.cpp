/*
 * Implements an owned, growable C text and bounded helpers for plain arrays. Assign, Append and
 * the printing methods work out a length and a room, then hand over to Put, which alone writes new
 * text, grows the buffer if needed and sets the length and NUL. Buffers are freed through
 * ReleaseBuffer so that the release probe sees them. Sizes are summed in 64 bits and checked
 * against the int32 limit before use.
 */
#include "base/d_str.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/d_wipe.h"

namespace orb {
namespace {

constexpr int64_t kMaxRoom = std::numeric_limits<int32_t>::max();

// A negative n means the whole text, capped one below the largest room so the NUL still fits. With
// n given, text needs no NUL within its first n characters.
int32_t BoundedLength(const char* text, int32_t n) {
  const size_t limit = n < 0 ? static_cast<size_t>(kMaxRoom - 1) : static_cast<size_t>(n);
  return static_cast<int32_t>(strnlen(text, limit));
}

// Output that Format and AppendFormat print on the stack before copying it in.
constexpr size_t kLocalPrintSize = 256;

// Room to reserve for pos + want characters and the NUL, or -1 when it does
// not fit in an int32.
int32_t RoomFor(int64_t pos, int64_t want) {
  // The 64-bit sum cannot wrap: pos 2147483000 and want 1000 give 2147484001, above 2147483647,
  // hence -1.
  const int64_t room = pos + want + 1;
  return room > kMaxRoom ? -1 : static_cast<int32_t>(room);
}

}  // namespace

DStr::DStr() : m_buf(std::make_unique<char[]>(1)), m_length(0), m_capacity(1) {}

DStr::DStr(const char* text) {
  if (text != nullptr) Assign(text);
}

// Only the text is copied, not the spare capacity: a 3-character source in a 100-byte buffer gives
// a capacity of 4.
DStr::DStr(const DStr& other) : DStr() {
  if (other.m_length > 0) Assign(other.m_buf.get(), other.m_length);
}

DStr::DStr(DStr&& other) noexcept
    : m_buf(std::move(other.m_buf)), m_length(other.m_length), m_capacity(other.m_capacity) {
  other.m_length = 0;
  other.m_capacity = 0;
}

DStr& DStr::operator=(const DStr& other) {
  if (this != &other) Assign(other.c_str(), other.m_length);
  return *this;
}

DStr::~DStr() { ReleaseBuffer(); }

// The probe gets the full capacity, not just the text, so callers change m_capacity only
// afterwards. Length and capacity are left for the caller to reset.
void DStr::ReleaseBuffer() {
  if (m_buf) DProbeRelease(m_buf.get(), static_cast<size_t>(m_capacity));
  m_buf.reset();
}

DStr& DStr::operator=(DStr&& other) noexcept {
  // Without this check a self-move would free the very text it is to keep.
  if (this != &other) {
    ReleaseBuffer();
    m_buf = std::move(other.m_buf);
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    other.m_length = 0;
    other.m_capacity = 0;
  }
  return *this;
}

DStr& DStr::operator=(const char* text) { return Assign(text); }

int32_t DStr::Clear() {
  ReleaseBuffer();
  m_length = 0;
  m_capacity = 0;
  return 0;
}

int32_t DStr::Reserve(int32_t n) {
  if (n < 1) return -1;
  if (n <= m_capacity) return m_capacity;
  // Doubling keeps repeated growth cheap: from capacity 8, n = 9 gives 16 and n = 20 gives 20.
  const int64_t doubled = static_cast<int64_t>(m_capacity) * 2;
  const int32_t room = static_cast<int32_t>(doubled > n ? std::min(doubled, kMaxRoom) : n);
  auto grown = std::make_unique<char[]>(static_cast<size_t>(room));
  // The extra byte is the NUL. Without an old buffer, the new one is already zeroed and so holds
  // the empty text.
  if (m_buf) std::memcpy(grown.get(), m_buf.get(), static_cast<size_t>(m_length) + 1);
  ReleaseBuffer();
  m_buf = std::move(grown);
  m_capacity = room;
  return m_capacity;
}

// Needs room >= pos + len + 1, and pos no greater than the current length. Room is at least 1, so
// a string without a buffer takes the growing branch.
void DStr::Put(int32_t pos, const char* src, int32_t len, int32_t room) {
  if (room > m_capacity) {
    // Grow into a new buffer while src (maybe inside the old one) is valid.
    const int64_t doubled = static_cast<int64_t>(m_capacity) * 2;
    const int32_t cap = static_cast<int32_t>(doubled > room ? std::min(doubled, kMaxRoom) : room);
    auto grown = std::make_unique<char[]>(static_cast<size_t>(cap));
    // Only the first pos bytes survive; the rest is replaced by src and the NUL.
    if (pos > 0) std::memcpy(grown.get(), m_buf.get(), static_cast<size_t>(pos));
    if (len > 0) std::memcpy(grown.get() + pos, src, static_cast<size_t>(len));
    ReleaseBuffer();
    m_buf = std::move(grown);
    m_capacity = cap;
  } else if (len > 0) {
    std::memmove(m_buf.get() + pos, src, static_cast<size_t>(len));
  }
  m_length = pos + len;
  m_buf[static_cast<size_t>(m_length)] = '\0';
}

DStr& DStr::Assign(const char* text, int32_t n) {
  if (text == nullptr) return *this;
  const int32_t len = BoundedLength(text, n);
  // Room follows the requested n, not the text found: "abc" with n = 10 reserves 11 bytes and gets
  // length 3.
  int32_t room = RoomFor(0, n >= 0 ? n : len);
  if (room < 0) room = len + 1;
  Put(0, text, len, room);
  return *this;
}

DStr& DStr::Append(const char* text, int32_t n) {
  if (text == nullptr || n == 0) return *this;
  // Measured before anything is written, so appending the string to itself works although the copy
  // overwrites its old NUL.
  int32_t len = BoundedLength(text, n);
  int32_t room = RoomFor(m_length, n >= 0 ? n : len);
  // The requested n was too large to reserve, so only the characters really present are counted.
  if (room < 0) room = RoomFor(m_length, len);
  if (room < 0) {  // beyond 2 GiB: keep what fits
    len = static_cast<int32_t>(kMaxRoom - 1 - m_length);
    room = static_cast<int32_t>(kMaxRoom);
  }
  Put(m_length, text, len, room);
  return *this;
}

int32_t DStr::PrintAt(int32_t pos, const char* format, va_list args) {
  // The text is printed apart and then copied in, so that an argument may
  // point into this string's own text: it is read before anything here is
  // written or freed. A short text needs no allocation. The arguments are
  // walked once per attempt, each on its own copy.
  char local[kLocalPrintSize];
  va_list first;
  va_copy(first, args);
  // Returns the full length even when the output was cut to fit local.
  const int n = std::vsnprintf(local, sizeof local, format, first);
  va_end(first);
  if (n < 0) return -1;
  const int32_t room = RoomFor(pos, n);
  if (room < 0) return -1;
  // 255 characters still fit with their NUL; 256 take the heap path.
  if (n < static_cast<int>(sizeof local)) {
    Put(pos, local, n, room);
    return n;
  }
  auto text = std::make_unique<char[]>(static_cast<size_t>(n) + 1);
  va_list second;
  va_copy(second, args);
  const int again = std::vsnprintf(text.get(), static_cast<size_t>(n) + 1, format, second);
  va_end(second);
  if (again < 0) return -1;
  // The second print may report another length; the smaller value stays within what was stored.
  const int32_t len = std::min(again, n);
  Put(pos, text.get(), len, RoomFor(pos, len));
  return len;
}

int32_t DStr::FormatV(const char* format, va_list args) {
  if (format == nullptr) return -1;
  const int32_t n = PrintAt(0, format, args);
  // PrintAt fails before it reaches Put, so the old text is still there and is emptied here; the
  // buffer is kept.
  if (n < 0) {
    m_length = 0;
    if (m_buf) m_buf[0] = '\0';
    return -1;
  }
  m_length = n;
  return m_length;
}

int32_t DStr::AppendFormatV(const char* format, va_list args) {
  if (format == nullptr) return -1;
  const int32_t pos = m_buf ? m_length : 0;
  const int32_t n = PrintAt(pos, format, args);
  if (n < 0) {
    if (m_buf) m_buf[static_cast<size_t>(pos)] = '\0';
    return -1;
  }
  m_length = pos + n;
  return m_length;
}

int32_t DStr::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = FormatV(format, args);
  va_end(args);
  return n;
}

int32_t DStr::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = AppendFormatV(format, args);
  va_end(args);
  return n;
}

int32_t DStr::EraseAt(int32_t pos) {
  if (pos < 0 || pos > m_length) return -1;
  if (pos == m_length) return 0;
  // The count includes the NUL: with length 5 and pos 1, four bytes move down, three characters
  // and the NUL.
  std::memmove(m_buf.get() + pos, m_buf.get() + pos + 1, static_cast<size_t>(m_length - pos));
  --m_length;
  return 0;
}

DStr& DStr::FromInt(int32_t value) {
  Format("%" PRId32, value);
  return *this;
}

DStr& DStr::FromInt64(int64_t value) {
  Format("%" PRId64, value);
  return *this;
}

int32_t DStr::Compare(const char* other) const {
  // The argument comes first, so "b" compared with "a" gives -1; operator< therefore tests for a
  // result above 0.
  const int r = std::strcmp(other != nullptr ? other : "", c_str());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int32_t DStrCopy(char* dest, const char* src, int32_t size) {
  if (dest == nullptr || src == nullptr || size < 1) return 0;
  // One byte is kept for the NUL: size 4 and "abcdef" store "abc" and return 3.
  const size_t n = strnlen(src, static_cast<size_t>(size) - 1);
  // memmove: callers shift a text within its own buffer (dropping a head).
  std::memmove(dest, src, n);
  dest[n] = '\0';
  return static_cast<int32_t>(n);
}

int32_t DStrCat(char* dest, int32_t size, const char* src) {
  if (dest == nullptr || src == nullptr || size < 1) return 0;
  const size_t have = strnlen(dest, static_cast<size_t>(size));
  // Also catches a dest without a NUL, where have equals size.
  if (have >= static_cast<size_t>(size) - 1) return 0;
  // With size 8 and "abcde" in dest, two characters of "xyz" fit: the result is "abcdexy", length
  // 7.
  const size_t n = strnlen(src, static_cast<size_t>(size) - 1 - have);
  std::memcpy(dest + have, src, n);
  dest[have + n] = '\0';
  return static_cast<int32_t>(have + n);
}

int32_t DVsnprintf(char* buf, int32_t size, const char* format, va_list args) {
  if (buf == nullptr || format == nullptr || size < 1) return 0;
  va_list copy;
  // Printing from a copy leaves the caller's args unread.
  va_copy(copy, args);
  const int n = std::vsnprintf(buf, static_cast<size_t>(size), format, copy);
  va_end(copy);
  if (n < 0) {
    buf[0] = '\0';
    return -1;
  }
  // With size 8, a 7-character result is whole and returns 7; a longer one is cut and also returns
  // 7.
  if (n <= size - 1) return n;
  buf[size - 1] = '\0';
  return size - 1;
}

int32_t DSnprintf(char* buf, int32_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = DVsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}

}  // namespace orb
