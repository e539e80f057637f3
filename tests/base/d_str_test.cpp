/*
 * Pins down DStr, a growable text whose capacity counts the terminator, and the bounded helpers
 * that copy, append and print into plain char arrays. Several tests run a table of inputs with the
 * expected text, result and capacity. Both halves keep the old text when a call is refused, and
 * both have operations whose source may lie inside the destination's own buffer. Helper results
 * are text lengths, with 0 also standing for a refusal.
 */
#include "base/d_str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Default and null texts differ: the first owns one byte for its terminator, the second has no
// buffer at all, so its text is read through c_str(). A copy of the null one is an ordinary empty
// text.
TEST(DStr, DefaultIsOneByteEmptyAndNullHasNoBuffer) {
  orb::DStr def;
  EXPECT_EQ(0, def.GetLength());
  EXPECT_EQ(1, def.GetCapacity());
  ASSERT_NE(nullptr, def.GetBuffer());
  EXPECT_STREQ("", def.GetBuffer());

  orb::DStr null_text(static_cast<const char*>(nullptr));
  EXPECT_EQ(nullptr, null_text.GetBuffer());
  EXPECT_EQ(0, null_text.GetCapacity());
  EXPECT_STREQ("", null_text.c_str());
  orb::DStr copy(null_text);
  EXPECT_EQ(1, copy.GetCapacity());
}

// From capacity 8, asking for 9 gives 16, twice the old one; 40 is more than 16, so exactly 40 is
// taken. A request that already fits returns the present capacity, and 0 or less gives -1 without
// touching anything.
TEST(DStr, ReserveGrowsToTwiceOrTheAskedSize) {
  struct Case {
    int32_t start_capacity;
    int32_t ask;
    int32_t result;
    int32_t capacity_after;
  };
  const Case cases[] = {
      {8, 9, 16, 16}, {8, 40, 40, 40}, {8, 8, 8, 8}, {8, 3, 8, 8}, {8, 0, -1, 8}, {8, -4, -1, 8},
  };
  for (const Case& c : cases) {
    orb::DStr s;
    s.Assign("abcdefg");  // capacity 8
    ASSERT_EQ(c.start_capacity, s.GetCapacity());
    EXPECT_EQ(c.result, s.Reserve(c.ask)) << c.ask;
    EXPECT_EQ(c.capacity_after, s.GetCapacity()) << c.ask;
    EXPECT_STREQ("abcdefg", s.c_str()) << c.ask;
  }
}

// A negative n takes the whole text; null changes nothing, while assigning an empty text clears.
// Room follows n even where the text is shorter: appending "ab" with n = 10 to "xy" needs at least
// 2 + 10 + 1 = 13.
TEST(DStr, AssignAndAppendTakeAtMostNCharacters) {
  struct Case {
    const char* start;
    bool append;
    const char* text;
    int32_t n;
    const char* expect;
    int32_t min_capacity;
  };
  const Case cases[] = {
      {"", false, "abcdef", 3, "abc", 4},
      {"", false, "ab", 5, "ab", 6},
      {"xyz", false, "abcdef", -1, "abcdef", 7},
      {"xyz", false, "", -1, "", 1},
      {"xyz", false, nullptr, -1, "xyz", 4},
      {"xy", true, "abcdef", 2, "xyab", 5},
      {"xy", true, "ab", 10, "xyab", 13},
      {"xy", true, "abc", -1, "xyabc", 6},
      {"xy", true, "abc", 0, "xy", 3},
      {"xy", true, nullptr, 3, "xy", 3},
  };
  for (const Case& c : cases) {
    orb::DStr s(c.start);
    if (c.append)
      s.Append(c.text, c.n);
    else
      s.Assign(c.text, c.n);
    EXPECT_STREQ(c.expect, s.c_str()) << c.start << " " << (c.text ? c.text : "null") << " " << c.n;
    EXPECT_EQ(static_cast<int32_t>(std::strlen(c.expect)), s.GetLength());
    EXPECT_GE(s.GetCapacity(), c.min_capacity);
    EXPECT_LT(s.GetLength(), s.GetCapacity());
  }
}

TEST(DStr, AssignAndAppendFromTheOwnBufferWork) {
  orb::DStr s("abcdefgh");
  s.Append(s.c_str());  // grows while reading its own buffer
  EXPECT_STREQ("abcdefghabcdefgh", s.c_str());
  s.Append(s.c_str() + 14, 1);  // no growth needed this time
  EXPECT_STREQ("abcdefghabcdefghg", s.c_str());
  // Source and target overlap in the same buffer, so the three characters must be moved down
  // without being overwritten or freed first.
  s.Assign(s.c_str() + 2, 3);
  EXPECT_STREQ("cde", s.c_str());
  s = s.c_str() + 1;
  EXPECT_STREQ("de", s.c_str());
  s = s;
  EXPECT_STREQ("de", s.c_str());
}

TEST(DStr, FormatGrowsBeyondTheCurrentRoom) {
  const std::string longer(300, 'z');
  orb::DStr from_default;
  EXPECT_EQ(4, from_default.Format("%d-%s", 12, "x"));
  EXPECT_STREQ("12-x", from_default.c_str());
  EXPECT_EQ(306, from_default.Format("%s-%05d", longer.c_str(), 42));
  EXPECT_EQ(longer + "-00042", from_default.c_str());

  orb::DStr cleared("abc");
  cleared.Clear();
  EXPECT_EQ(304, cleared.Format("%s%d", longer.c_str(), 1234));
  EXPECT_EQ(longer + "1234", cleared.c_str());

  orb::DStr appended("head:");
  // AppendFormat returns the length of the whole text, the 5 characters of "head:" included, not
  // just what it added.
  EXPECT_EQ(5 + 300 + 3, appended.AppendFormat("%s%d", longer.c_str(), 777));
  EXPECT_EQ("head:" + longer + "777", appended.c_str());
  EXPECT_EQ(5 + 300 + 3 + 2, appended.AppendFormat("%c%c", 'o', 'k'));
  EXPECT_EQ("head:" + longer + "777ok", appended.c_str());
  orb::DStr none;
  none.Clear();
  EXPECT_EQ(3, none.AppendFormat("%d", 123));
  EXPECT_STREQ("123", none.c_str());
  EXPECT_EQ(-1, none.AppendFormat(nullptr));
  EXPECT_STREQ("123", none.c_str());
}

// The arguments may point into the string itself, whether the text grows
// (the old buffer must outlive the print) or fits where it is.
TEST(DStr, FormatMayReadTheOwnText) {
  orb::DStr appended("abc");
  ASSERT_EQ(4, appended.GetCapacity());
  EXPECT_EQ(7, appended.AppendFormat("/%s", appended.c_str()));
  EXPECT_STREQ("abc/abc", appended.c_str());

  orb::DStr formatted("abc");
  ASSERT_EQ(4, formatted.GetCapacity());
  EXPECT_EQ(6, formatted.Format("%s%s", formatted.c_str(), formatted.c_str()));
  EXPECT_STREQ("abcabc", formatted.c_str());

  orb::DStr longer("0123456789");
  EXPECT_EQ(10 + 1 + 10 + 1 + 4, longer.AppendFormat("|%s|%d", longer.c_str(), 1234));
  EXPECT_STREQ("0123456789|0123456789|1234", longer.c_str());

  orb::DStr roomy("abc");
  ASSERT_EQ(64, roomy.Reserve(64));
  // With 64 bytes no growth is needed. Printing straight onto the end would put the slash over the
  // terminator that ends the argument, and the read would run on into its own output.
  EXPECT_EQ(7, roomy.AppendFormat("/%s", roomy.c_str()));
  EXPECT_STREQ("abc/abc", roomy.c_str());
  EXPECT_EQ(9, roomy.Format("<%s>", roomy.c_str()));
  EXPECT_STREQ("<abc/abc>", roomy.c_str());
  EXPECT_EQ(64, roomy.GetCapacity());

  const std::string big(400, 'q');
  orb::DStr large(big.c_str());
  EXPECT_EQ(802, large.Format("%s%s%d", large.c_str(), large.c_str(), 42));
  EXPECT_EQ(big + big + "42", large.c_str());
}

TEST(DStr, EraseAtBounds) {
  orb::DStr s("abcd");
  EXPECT_EQ(0, s.EraseAt(3));
  EXPECT_STREQ("abc", s.c_str());
  // An index equal to the length is accepted and removes nothing; one further is refused.
  EXPECT_EQ(0, s.EraseAt(3));
  EXPECT_STREQ("abc", s.c_str());
  EXPECT_EQ(-1, s.EraseAt(4));
  EXPECT_EQ(-1, s.EraseAt(-1));
  EXPECT_EQ(0, s.EraseAt(0));
  EXPECT_STREQ("bc", s.c_str());
  EXPECT_EQ(2, s.GetLength());
}

TEST(DStr, FromIntGivesSignedDecimal) {
  orb::DStr s("old");
  // The lowest value has no positive counterpart in its type, so negating it first would overflow.
  EXPECT_STREQ("-2147483648", s.FromInt(INT32_MIN).c_str());
  EXPECT_STREQ("0", s.FromInt(0).c_str());
  EXPECT_STREQ("-9223372036854775808", s.FromInt64(INT64_MIN).c_str());
  EXPECT_STREQ("9223372036854775807", s.FromInt64(INT64_MAX).c_str());
}

TEST(DStr, OrderAndEqualityFollowStrcmpOverWholeTexts) {
  const char* pairs[][2] = {{"abc", "abcd"}, {"", "a"}, {"ab", "b"}, {"b", "ab"}, {"x", "x"}};
  for (const auto& p : pairs) {
    const orb::DStr a(p[0]), b(p[1]);
    const int expect = std::strcmp(p[0], p[1]);
    EXPECT_EQ(expect < 0, a < b) << p[0] << " " << p[1];
    EXPECT_EQ(expect > 0, b < a) << p[0] << " " << p[1];
    EXPECT_EQ(expect == 0, a == b) << p[0] << " " << p[1];
    EXPECT_EQ(expect == 0, a == p[1]) << p[0] << " " << p[1];
    // Compare(other) has the sign of other against the own text.
    EXPECT_EQ(expect > 0 ? 1 : (expect < 0 ? -1 : 0), b.Compare(p[0]));
  }
  // Inserted out of order, the values must come back as 0, 1, 2, 3. "abc" and "abcd" have to stay
  // separate keys although one begins with the other.
  std::map<orb::DStr, int> keys;
  keys["abcd"] = 2;
  keys["abc"] = 1;
  keys[""] = 0;
  keys["b"] = 3;
  ASSERT_EQ(4u, keys.size());
  int expect = 0;
  for (const auto& kv : keys) EXPECT_EQ(expect++, kv.second);
  EXPECT_EQ(1, keys.at("abc"));

  orb::DStr no_buffer(static_cast<const char*>(nullptr));
  EXPECT_EQ(0, no_buffer.Compare(""));
  EXPECT_GT(no_buffer.Compare("a"), 0);
}

TEST(DStrCopy, CopiesAtMostSizeLessOne) {
  struct Case {
    const char* src;
    int32_t size;
    int32_t result;
    const char* expect;
  };
  const Case cases[] = {
      {"hello", 4, 3, "hel"}, {"hello", 6, 5, "hello"}, {"hello", 1, 0, ""},
      {"hello", 0, 0, "#"},   {"hello", -1, 0, "#"},    {nullptr, 8, 0, "#"},
  };
  for (const Case& c : cases) {
    // The mark tells an untouched buffer from an emptied one: size 1 writes the terminator alone,
    // while size 0, a negative size or a null source writes nothing.
    char buf[8] = "#";
    EXPECT_EQ(c.result, orb::DStrCopy(buf, c.src, c.size)) << c.size;
    EXPECT_STREQ(c.expect, buf) << c.size;
  }
  EXPECT_EQ(0, orb::DStrCopy(nullptr, "x", 4));
}

// Dropping a text's head copies it down inside its own buffer.
TEST(DStrCopy, MovesATextDownWithinItsOwnBuffer) {
  char buf[16] = "  hello world";
  EXPECT_EQ(11, orb::DStrCopy(buf, buf + 2, sizeof buf));
  EXPECT_STREQ("hello world", buf);
  // Size 6 leaves room for five characters, so "ello world" is cut after the space.
  EXPECT_EQ(5, orb::DStrCopy(buf, buf + 1, 6));
  EXPECT_STREQ("ello ", buf);
}

TEST(DStrCat, KeepsAtMostSizeLessOne) {
  char path[orb::kDStrCatBufferSize];
  std::memset(path, 'p', 2040);
  path[2040] = '\0';
  // 2040 + 7 fills the 2047 places before the terminator; the rest is cut and the new total length
  // is returned.
  EXPECT_EQ(2047, orb::DStrCat(path, "0123456789"));
  EXPECT_EQ(std::string(2040, 'p') + "0123456", path);
  EXPECT_EQ(0, orb::DStrCat(path, "more"));  // already full
  EXPECT_EQ(0, orb::DStrCat(path, nullptr));

  char small[8] = "abc";
  EXPECT_EQ(7, orb::DStrCat(small, sizeof small, "defghij"));
  EXPECT_STREQ("abcdefg", small);
  // No terminator lies within the four bytes, so there is no end to append at and the array stays
  // as it is.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(0, orb::DStrCat(unterminated, sizeof unterminated, "x"));
  EXPECT_EQ('d', unterminated[3]);
}

TEST(DSnprintf, ReturnsLengthOrCutsToSizeLessOne) {
  char buf[16];
  // The cut length comes back, where the standard snprintf would return the full 10.
  EXPECT_EQ(7, orb::DSnprintf(buf, 8, "%s", "0123456789"));
  EXPECT_STREQ("0123456", buf);
  EXPECT_EQ(5, orb::DSnprintf(buf, sizeof buf, "%s_%d", "abc", 0));
  EXPECT_STREQ("abc_0", buf);
  EXPECT_EQ(7, orb::DSnprintf(buf, 8, "%s", "0123456"));  // exactly fills
  EXPECT_STREQ("0123456", buf);
  buf[0] = '#';
  EXPECT_EQ(0, orb::DSnprintf(buf, 0, "%d", 1));
  EXPECT_EQ('#', buf[0]);
  EXPECT_EQ(0, orb::DSnprintf(nullptr, 8, "%d", 1));
}

}  // namespace
