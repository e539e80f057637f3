// Length-bounded scanning of peer text: the codecs read received bytes in
// place, never past their length and never relying on a NUL after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/d_field_text.h"

namespace protocol {

// The blanks that the protocol trims at both ends of keys, values and header
// lines: space, TAB, LF, FF, CR and backspace (vertical tab is not one).
constexpr bool IsProtocolBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\b';
}

// The text without its leading and trailing blanks.
inline std::string_view TrimBlanks(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsProtocolBlank(text[first])) ++first;
  while (last > first && IsProtocolBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// ASCII case-insensitive equality of two whole texts.
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Position of the first c in text at or after from, or npos. A plain loop:
// the texts searched are short (header lines, pairs), where it beats a
// library call.
inline size_t FindChar(std::string_view text, char c, size_t from = 0) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

// Offset of the first byte c in the size bytes at data, or size when there
// is none. Header lines are short, so eight bytes are looked at per step in
// plain words instead of calling memchr, whose set-up costs more than the
// search; the words are read within the size only.
inline size_t FindByte(const char* data, size_t size, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * static_cast<uint8_t>(c);
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, data + at, 8);
    const uint64_t x = word ^ pattern;
    // Nonzero exactly when some byte of x is zero; its lowest set high bit
    // marks the first such byte (bits above it may be false marks).
    const uint64_t zero = (x - kOnes) & ~x & kHighs;
    if (zero != 0) {
      static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the lowest");
      return at + static_cast<size_t>(__builtin_ctzll(zero)) / 8;
    }
  }
  for (; at < size; ++at) {
    if (data[at] == c) return at;
  }
  return size;
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// StartsWith for a literal prefix: its length is known where it is called,
// so the compare is a few word loads instead of a library call.
template <size_t N>
bool StartsWithLiteral(std::string_view text, const char (&prefix)[N]) {
  constexpr size_t kSize = N - 1;
  if (text.size() < kSize) return false;
  // Words of 8 (or 4) bytes; the last one is read ending at the prefix's
  // end, overlapping the one before it, so no byte is compared alone.
  const auto differ = [&](size_t at, auto word) {
    decltype(word) a;
    decltype(word) b;
    std::memcpy(&a, text.data() + at, sizeof(word));
    std::memcpy(&b, prefix + at, sizeof(word));
    return a != b;
  };
  if constexpr (kSize >= 8) {
    for (size_t i = 0; i + 8 < kSize; i += 8) {
      if (differ(i, uint64_t())) return false;
    }
    return !differ(kSize - 8, uint64_t());
  } else if constexpr (kSize >= 4) {
    return !differ(0, uint32_t()) && !differ(kSize - 4, uint32_t());
  } else {
    for (size_t i = 0; i < kSize; ++i) {
      if (text[i] != prefix[i]) return false;
    }
    return true;
  }
}

// Offset of the first "\r\n\r\n" within text, or npos.
inline size_t FindBlankLine(std::string_view text) { return text.find("\r\n\r\n"); }

// Walks the header lines of the head at the front of text: the start line
// (up to the first CR LF) is skipped, then each line runs to the next CR LF
// and its text to its first CR (a lone CR ends the text, not the line). The
// blank line ends the head: it is the first "\r\n\r\n". Calls
// onLine(start, textEnd) with offsets into text for each line before it and
// returns the head's length through the blank line, or npos when there is
// no blank line (the lines seen so far were visited all the same). One pass
// over the CRs, eight bytes at a time. *startLineEnd, when given, receives
// the offset of the start line's first CR once the start line has ended.
template <class OnLine>
size_t ForEachHeadLine(std::string_view text, OnLine&& onLine, size_t* startLineEnd = nullptr) {
  const char* const data = text.data();
  const size_t size = text.size();
  size_t start = 0;     // of the current line
  size_t textEnd = 0;   // its first CR, once found
  bool hasText = false;
  bool startLine = true;
  size_t at = 0;
  for (;;) {
    const size_t cr = at + FindByte(data + at, size - at, '\r');
    if (cr + 1 >= size) return std::string_view::npos;
    if (!hasText) {
      textEnd = cr;
      hasText = true;
    }
    if (data[cr + 1] != '\n') {
      at = cr + 1;
      continue;
    }
    if (!startLine) {
      onLine(start, textEnd);
    } else if (startLineEnd != nullptr) {
      *startLineEnd = textEnd;
    }
    startLine = false;
    if (cr + 3 < size && data[cr + 2] == '\r' && data[cr + 3] == '\n') return cr + 4;
    start = cr + 2;
    at = start;
    hasText = false;
  }
}

// The header lines of a head as a framer listed them with ForEachHeadLine,
// so that a decoder of the same bytes need not search them again.
struct HeadLines {
  // Heads of more lines are not listed; their decoder walks them itself.
  static constexpr int32_t kMaxLines = 24;
  const char* text = nullptr;  // the head's first byte
  int32_t headLength = 0;      // through the blank line
  int32_t startLineEnd = 0;    // the start line's first CR
  int32_t count = 0;           // lines listed, or -1 when there were more
  int32_t start[kMaxLines];
  int32_t textEnd[kMaxLines];
};

// The base runtime's fixed-field family under the protocol's names:
// CopyCut copies at most size-1 bytes of text and a NUL into dst (the bytes
// copied); FieldView is the text of a field, never read past it.
inline size_t CopyCut(char* dst, size_t size, std::string_view text) {
  return orb::DFieldCopy(dst, size, text);
}
template <size_t N>
size_t CopyCut(char (&dst)[N], std::string_view text) {
  return orb::DFieldCopy(dst, text);
}
template <size_t N>
std::string_view FieldView(const char (&field)[N]) {
  return orb::DFieldView(field);
}

// Walks the key=value pairs of a form text: cut at each "&", split at the
// first "=", key and value trimmed; pieces without "=" (and empty ones) are
// skipped. The pairs are viewed in place, so a pair of any length is read.
template <class OnPair>
void ForEachFormPair(std::string_view form, OnPair&& onPair) {
  const char* const text = form.data();
  const size_t size = form.size();
  size_t start = 0;
  while (start < size) {
    // One pass over the pair: up to its first "=" (or its end), then on to
    // its end.
    size_t end = start;
    while (end < size && text[end] != '=' && text[end] != '&') ++end;
    const size_t eq = end < size && text[end] == '=' ? end : std::string_view::npos;
    while (end < size && text[end] != '&') ++end;
    if (eq != std::string_view::npos) {
      onPair(TrimBlanks(std::string_view(text + start, eq - start)),
             TrimBlanks(std::string_view(text + eq + 1, end - eq - 1)));
    }
    start = end + 1;
  }
}

// True when the text holds CR or LF, which would end a header line early.
inline bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace protocol
