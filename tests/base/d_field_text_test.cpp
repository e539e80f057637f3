// Text in fixed fields: cut to the width less one, always terminated, a
// source field never read past its end, a null text leaving the field.
#include "base/d_field_text.h"

#include <gtest/gtest.h>

#include <string>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

TEST(DFieldCopy, CutsToTheFieldAndLeavesItForANullText) {
  char field[8] = "keep";
  EXPECT_EQ(orb::DFieldCopy(field, static_cast<const char*>(nullptr)), 0u);
  EXPECT_STREQ(field, "keep");
  EXPECT_EQ(orb::DFieldCopy(field, "0123456789"), 7u);
  EXPECT_STREQ(field, "0123456");
  const struct {
    std::string_view text;
    const char* stored;
  } cases[] = {{"", ""}, {"abc", "abc"}, {"abcdefg", "abcdefg"}, {"abcdefgh", "abcdefg"},
               {std::string_view("a\0b", 3), "a"}};
  for (const auto& c : cases) {
    char out[8];
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(orb::DFieldCopy(out, c.text), std::min<size_t>(c.text.size(), 7)) << c.stored;
    EXPECT_STREQ(out, c.stored);
  }
}

TEST(DFieldCopy, ASourceFieldIsReadWithinItsWidth) {
  // Fields side by side in a record: the first one is full, without a NUL.
  struct Record {
    char full[4];
    char next[4];
  } record;
  std::memcpy(record.full, "abcd", 4);
  std::memcpy(record.next, "XYZ", 4);
  char wide[16];
  EXPECT_EQ(orb::DFieldCopy(wide, record.full), 4u);
  EXPECT_STREQ(wide, "abcd");
  EXPECT_EQ(orb::DFieldView(record.full), "abcd");
  // A C string is read no further than the destination can keep.
  char narrow[3];
  EXPECT_EQ(orb::DFieldCopy(narrow, static_cast<const char*>(record.full)), 2u);
  EXPECT_STREQ(narrow, "ab");
  // std::string goes as a view; a text may move down within its own field.
  EXPECT_EQ(orb::DFieldCopy(wide, std::string("text")), 4u);
  char shift[8] = "012345";
  EXPECT_EQ(orb::DFieldCopy(shift, std::string_view(shift + 2)), 4u);
  EXPECT_STREQ(shift, "2345");
}

}  // namespace
