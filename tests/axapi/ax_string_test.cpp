/*
 * Pins down the text helpers' results at their limits: cut output, null arguments, zero sizes and
 * missing terminators or separators. The copy functions share one table, run against a buffer
 * filled with '#' so that a write beyond the allowed range is noticed. The number parser and the
 * field and trim helpers are checked with literal inputs, including the values that overflow
 * produces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "axapi/ax_string.h"

namespace {

// Buffer with a guard byte pattern after the declared size, to catch writes
// past it.
struct Buf {
  static constexpr size_t kCap = 32;
  char bytes[kCap];
  // The fill contains no NUL, which also provides the unterminated destination for the strlcat
  // case without initial text.
  Buf() { std::memset(bytes, '#', kCap); }
  bool UntouchedFrom(size_t from) const {
    for (size_t i = from; i < kCap; ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

struct CopyCase {
  const char* name;
  int kind;  // 0 strlcpy, 1 strlcpyn, 2 strlcat
  const char* initial;  // existing text for strlcat (nullptr: buffer of '#')
  const char* src;
  size_t size;
  size_t count;  // strlcpyn only
  int result;
  const char* text;  // expected content; nullptr: nothing written
};

// Results count the characters written by the call, not the source length. In CatCuts, size 6
// minus 3 existing characters minus the NUL leaves room for 2, so "de" is appended and 2 returned.
// CatSizeOne shows that existing text is itself cut to the size. CpynHugeCount passes the largest
// size_t, for which count + 1 would wrap to 0.
const CopyCase kCopyCases[] = {
    {"CpyCuts", 0, nullptr, "abcdef", 4, 0, 3, "abc"},
    {"CpyExactFit", 0, nullptr, "abc", 4, 0, 3, "abc"},
    {"CpySizeOne", 0, nullptr, "abc", 1, 0, 0, ""},
    {"CpySizeZero", 0, nullptr, "abc", 0, 0, 0, nullptr},
    {"CpyNullSource", 0, nullptr, nullptr, 8, 0, 0, ""},
    {"CpynCountZero", 1, nullptr, "abc", 8, 0, 0, ""},
    {"CpynCountCuts", 1, nullptr, "abcdef", 8, 2, 2, "ab"},
    {"CpynSizeCuts", 1, nullptr, "abcdef", 3, 5, 2, "ab"},
    {"CpynHugeCount", 1, nullptr, "abc", 8, static_cast<size_t>(-1), 3, "abc"},
    {"CpynNullSource", 1, nullptr, nullptr, 8, 3, 0, ""},
    {"CpynSizeZero", 1, nullptr, "abc", 0, 3, 0, nullptr},
    {"CatCuts", 2, "abc", "def", 6, 0, 2, "abcde"},
    {"CatFits", 2, "abc", "def", 7, 0, 3, "abcdef"},
    {"CatOntoEmpty", 2, "", "xy", 8, 0, 2, "xy"},
    {"CatSizeOne", 2, "abc", "def", 1, 0, 0, ""},
    {"CatFull", 2, "abc", "def", 4, 0, 0, "abc"},
    {"CatNullSource", 2, "abc", nullptr, 8, 0, 0, "abc"},
    {"CatNoNulInDestination", 2, nullptr, "def", 5, 0, 0, "####"},
};

// Found by googletest through argument-dependent lookup, so a failure shows the row's name instead
// of its raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class AxCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(AxCopy, WritesWithinSizeAndReturnsCount) {
  const CopyCase& c = GetParam();
  Buf buf;
  if (c.initial != nullptr) std::memcpy(buf.bytes, c.initial, std::strlen(c.initial) + 1);
  // No row expects -99, so it cannot pass for a result.
  int result = -99;
  switch (c.kind) {
    // AX_strlcpy takes the size last; the other two take it right after the destination.
    case 0: result = AX_strlcpy(buf.bytes, c.src, c.size); break;
    case 1: result = AX_strlcpyn(buf.bytes, c.size, c.src, c.count); break;
    default: result = AX_strlcat(buf.bytes, c.size, c.src); break;
  }
  EXPECT_EQ(c.result, result);
  if (c.text == nullptr) {
    EXPECT_TRUE(buf.UntouchedFrom(0));
  } else {
    EXPECT_STREQ(c.text, buf.bytes);
    // Existing text may reach beyond the size: CatSizeOne has size 1, but "abc" and its NUL fill 4
    // bytes, so the guard check starts at 4.
    const size_t used = std::max(c.size, c.initial ? std::strlen(c.initial) + 1 : 0);
    EXPECT_TRUE(buf.UntouchedFrom(used));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AxCopy, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AxCopy, NullDestinationWritesNothing) {
  EXPECT_EQ(0, AX_strlcpy(nullptr, "abc", 4));
  EXPECT_EQ(0, AX_strlcpyn(nullptr, 4, "abc", 2));
  EXPECT_EQ(0, AX_strlcat(nullptr, 4, "abc"));
}

// strlcpyn must not read past count: the source here has no NUL within it.
TEST(AxCopy, CpynReadsOnlyCountCharacters) {
  // Exactly three characters and no NUL, so reading a fourth would leave the array.
  const char unterminated[3] = {'x', 'y', 'z'};
  char out[8];
  EXPECT_EQ(3, AX_strlcpyn(out, sizeof out, unterminated, 3));
  EXPECT_STREQ("xyz", out);
}

TEST(AxSnprintf, CutsToSizeMinusOne) {
  Buf buf;
  EXPECT_EQ(-1, AX_snprintf(buf.bytes, 0, "%s", "x"));
  EXPECT_EQ(-1, AX_snprintf(buf.bytes, -5, "%s", "x"));
  EXPECT_TRUE(buf.UntouchedFrom(0));
  // Ten digits into size 10 keep nine and return 9, where the standard snprintf would return the
  // full length, 10.
  EXPECT_EQ(9, AX_snprintf(buf.bytes, 10, "%d", 1234567890));
  EXPECT_STREQ("123456789", buf.bytes);
  EXPECT_TRUE(buf.UntouchedFrom(10));
  EXPECT_EQ(10, AX_snprintf(buf.bytes, 11, "%d", 1234567890));
  EXPECT_STREQ("1234567890", buf.bytes);
  EXPECT_EQ(0, AX_snprintf(buf.bytes, 1, "%s", "abc"));
  EXPECT_STREQ("", buf.bytes);
}

// For 12345678901 the leading weight 10^10 wraps to 1410065408, followed by 141006540, 14100654
// and so on; the last weight is 0, so the final digit adds nothing and the sum is 1740821464.
TEST(AxAtoi, DigitsAndWrappingGarbage) {
  EXPECT_EQ(0, AX_atoi("0"));
  EXPECT_EQ(0, AX_atoi(""));
  EXPECT_EQ(0, AX_atoi(nullptr));
  EXPECT_EQ(200, AX_atoi("200"));
  EXPECT_EQ(2147483647, AX_atoi("2147483647"));
  // 2147483648 wraps in two's complement.
  EXPECT_EQ(static_cast<int>(0x80000000u), AX_atoi("2147483648"));
  // No sign and no blanks: '-' is digit -3, ' ' is digit -16.
  EXPECT_EQ(-3 * 10 + 5, AX_atoi("-5"));
  EXPECT_EQ(-16 * 10 + 7, AX_atoi(" 7"));
  // Longer than ten digits: the leading weight 10^(n-1) wraps first and each
  // next weight is the wrapped one divided by 10, so the value is not the
  // number modulo 2^32 (and no sanitizer traps).
  EXPECT_EQ(1740821464, AX_atoi("12345678901"));
  // The weight is signed: 10^19 wraps to -1981284352 and shrinks by truncating division to -1,
  // then 0. The weights sum to -2201427053, and nine times that wraps to 1661993003.
  EXPECT_EQ(1661993003, AX_atoi("99999999999999999999"));
}

TEST(AxFields, GetFieldStopsAtSeparatorOrCrlf) {
  char out[64];
  AX_GetField(out, sizeof out, "RTSP/1.0 200 OK\r\nCSeq: 2\r\n", '\r');
  EXPECT_STREQ("RTSP/1.0 200 OK", out);
  AX_GetField(out, sizeof out, "abc", '\r');
  EXPECT_STREQ("abc", out);
  AX_GetField(out, sizeof out, "\r\nabc", '\r');
  EXPECT_STREQ("", out);
  AX_GetField(out, sizeof out, "200 OK", ' ');
  EXPECT_STREQ("200", out);
  // CRLF ends the field even though the requested separator comes later.
  AX_GetField(out, sizeof out, "ab\r\ncd ef", ' ');
  EXPECT_STREQ("ab", out);
  AX_GetField(out, 3, "abcdef ghi", ' ');
  EXPECT_STREQ("ab", out);
}

TEST(AxFields, GetNthFieldCountsSeparatorsInWholeText) {
  char out[64];
  const char* line = "PLAY rtsp://h/a RTSP/1.0\r\n";
  AX_GetNthField(out, sizeof out, line, ' ', 2);
  EXPECT_STREQ("rtsp://h/a", out);
  AX_GetNthField(out, sizeof out, line, ' ', 3);
  EXPECT_STREQ("RTSP/1.0", out);
  // Fields count from 1. This line has three, so both 5 and 0 fall back to the first field.
  AX_GetNthField(out, sizeof out, line, ' ', 5);
  EXPECT_STREQ("PLAY", out);
  AX_GetNthField(out, sizeof out, line, ' ', 0);
  EXPECT_STREQ("PLAY", out);
  AX_GetNthField(out, sizeof out, "RTSP/1.0 200 OK\r\n", ' ', 2);
  EXPECT_STREQ("200", out);
}

TEST(AxFields, GetAfterKeepsBlankAndLeavesDestinationWithoutSeparator) {
  char out[16] = "keep";
  // Without a separator the old content stays, so a caller has to preset the destination to
  // recognise this case.
  AX_GetAfter(out, sizeof out, "CSeq", ':');
  EXPECT_STREQ("keep", out);
  AX_GetAfter(out, sizeof out, "CSeq: 2", ':');
  EXPECT_STREQ(" 2", out);
  AX_GetAfter(out, 4, "a:bcdef", ':');
  EXPECT_STREQ("bcd", out);
}

TEST(AxStrTrim, TrimsTheSixBlanksOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {" \t a b \r\n", "a b"},
      {"   ", ""},
      {"", ""},
      {"\b\fx\b\f", "x"},
      {"\vx\v", "\vx\v"},
      {"no-blanks", "no-blanks"},
  };
  for (const auto& c : cases) {
    char text[32];
    AX_strlcpy(text, c.in, sizeof text);
    // Trimming happens in place and returns the pointer passed in, even when leading blanks go;
    // hence the writable copy of each literal. Vertical tab is not among the trimmed characters.
    EXPECT_EQ(text, AX_StrTrim(text));
    EXPECT_STREQ(c.out, text) << "input '" << c.in << "'";
  }
  EXPECT_EQ(nullptr, AX_StrTrim(nullptr));
}

}  // namespace
