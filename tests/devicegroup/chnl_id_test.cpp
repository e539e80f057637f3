/*
 * Pins down how channel ids made of "$"-separated parts are ordered and split, and how integers,
 * rights masks and sub-types are read from document text and written back. Tables of literal rows
 * drive most of the tests; the ordering is also run over generated ids to check the properties a
 * sorted container relies on. The tests share no state, so each can run alone.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/d_str.h"
#include "devicegroup/chnl_id_less.h"
#include "devicegroup/dgp_xml_value.h"

namespace {

using DGP::ChnlIdLess;

// Reduces the result to -1, 0 or 1, so that a row states only the sign and the swapped call can be
// checked by negating it.
int Cmp(const char* a, const char* b) {
  const int c = ChnlIdLess::Compare(a, b);
  return (c > 0) - (c < 0);
}

TEST(ChnlIdLess, OrdersPartsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Plain text order would fail here: it puts "10" before "9" and "0abc" before "abc", while the
  // rows want the opposite. Equal does not mean identical either, since "12" and "012" compare as
  // 0.
  const Case cases[] = {
      {"dev$1$0$2", "dev$1$0$9", -1},
      {"dev$1$0$9", "dev$1$0$10", -1},
      {"dev$1$0$01", "dev$1$0$1", 0},
      {"12", "012", 0},
      {"dev$1$1$0", "dev$2$0$0", -1},
      {"-5", "3", -1},
      {"-5", "-12", 1},
      // Distinct ids the 32-bit reading would have made one key.
      {"34020000001320000001", "34020000001320000002", -1},
      {"99999999999", "2147483647", 1},
      {"abc", "abd", -1},
      {"abc", "abc", 0},
      {"12abc", "12abd", -1},
      {"0abc", "abc", 1},
      {"", "0", -1},
      // Fewer parts first when every common part is equal.
      {"5", "5$1", -1},
      {"5$1", "5$2", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(Cmp(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

// Random ids over a small alphabet hit equal parts, leading zeros, signs,
// blanks and mixed part counts; the order must be a strict weak order.
TEST(ChnlIdLess, IsStrictWeakOrder) {
  // The fixed seed and the bare % give the same ids on every run; a standard distribution could
  // draw differently from one library to another.
  std::mt19937 rng(12345);
  // Doubled entries come up twice as often, 2 draws in 11 for '0' and for '$'. Lengths run from 0
  // to 6, so the empty id can occur too.
  const char alphabet[] = {'0', '0', '1', '2', '9', '$', '$', 'a', '-', ' ', 'b'};
  std::vector<std::string> ids;
  for (int i = 0; i < 300; ++i) {
    std::string id;
    const int length = static_cast<int>(rng() % 7);
    for (int k = 0; k < length; ++k) id += alphabet[rng() % sizeof(alphabet)];
    ids.push_back(id);
  }
  const ChnlIdLess less;
  for (const std::string& a : ids) {
    ASSERT_FALSE(less(a, a)) << a;
    for (const std::string& b : ids) {
      ASSERT_FALSE(less(a, b) && less(b, a)) << a << "|" << b;
    }
  }
  // Neither is less, which is how an ordered container decides that two keys are one.
  auto equivalent = [&](const std::string& a, const std::string& b) { return !less(a, b) && !less(b, a); };
  // Triples grow with the cube: 80 ids make 512,000 of them, all 300 would make 27 million.
  for (size_t i = 0; i < 80; ++i) {
    for (size_t j = 0; j < 80; ++j) {
      for (size_t k = 0; k < 80; ++k) {
        const std::string &a = ids[i], &b = ids[j], &c = ids[k];
        if (less(a, b) && less(b, c)) {
          ASSERT_TRUE(less(a, c)) << a << "|" << b << "|" << c;
        }
        if (equivalent(a, b) && equivalent(b, c)) {
          ASSERT_TRUE(equivalent(a, c)) << a << "|" << b << "|" << c;
        }
      }
    }
  }
}

TEST(ChnlIdParts, DeviceIdFromChannelId) {
  struct Case {
    const char* id;
    bool ok;
    const char* device;
  };
  const Case cases[] = {
      {"dev$1$0$2", true, "dev"},
      {"a$b$1$0$2", true, "a$b"},
      {"dev$0$2", true, "dev"},  // exactly two "$": before the first
      {"dev$2", false, ""},
      {"dev", false, ""},
      {"$1$0$2", true, ""},
  };
  for (const Case& c : cases) {
    char buffer[DGP::kDevIdBufferSize] = "unchanged";
    int32_t size = DGP::kDevIdBufferSize;
    // The size goes in as capacity and can come back changed, so each row sets it anew. Success is
    // told by the return value alone: "$1$0$2" succeeds with an empty device.
    EXPECT_EQ(DGP::GetDevIdFromChnlId(c.id, buffer, size), c.ok) << c.id;
    orb::DStr text("unchanged");
    EXPECT_EQ(DGP::GetDevIdFromChnlId(c.id, text), c.ok) << c.id;
    if (c.ok) {
      EXPECT_STREQ(buffer, c.device);
      EXPECT_STREQ(text.c_str(), c.device);
    } else {
      EXPECT_STREQ(text.c_str(), "unchanged");
    }
  }
}

TEST(ChnlIdParts, DeviceIdBufferTooSmallReportsLength) {
  const std::string device(47, 'd');
  const std::string id = device + "$1$0$2";
  char buffer[DGP::kDevIdBufferSize];
  int32_t size = DGP::kDevIdBufferSize;
  EXPECT_TRUE(DGP::GetDevIdFromChnlId(id.c_str(), buffer, size));
  EXPECT_EQ(std::string(buffer), device);

  // 47 characters and their terminator fit, 48 do not. The size then reports the length needed
  // without the terminator.
  const std::string longer = std::string(48, 'd') + "$1$0$2";
  size = DGP::kDevIdBufferSize;
  EXPECT_FALSE(DGP::GetDevIdFromChnlId(longer.c_str(), buffer, size));
  EXPECT_EQ(size, 48);
}

TEST(ChnlIdParts, PartsFromTheEnd) {
  int32_t v = -7;
  EXPECT_TRUE(DGP::ParseChnlIdPart(v, "dev$3$1$12", 1));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(DGP::ParseChnlIdPart(v, "dev$3$1$12", 2));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(DGP::ParseChnlIdPart(v, "dev$3$1$12", 3));
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(DGP::ParseChnlIdPart(v, "dev$3$1$12", 4));  // the whole rest: "dev" reads 0
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(DGP::ParseChnlIdPart(v, "7", 1));
  EXPECT_EQ(v, 7);
  // Reset to a value that no earlier call produced, so the last check shows that the failed calls
  // wrote nothing. "a$1$2" has three parts, which leaves 0 and 4 out of range.
  v = -7;
  EXPECT_FALSE(DGP::ParseChnlIdPart(v, "7", 2));
  EXPECT_FALSE(DGP::ParseChnlIdPart(v, "a$1$2", 4));
  EXPECT_FALSE(DGP::ParseChnlIdPart(v, "a$1$2", 0));
  EXPECT_EQ(v, -7);
  EXPECT_TRUE(DGP::ParseChnlIdPart(v, "dev$1$0$99999999999", 1));
  EXPECT_EQ(v, 2147483647);
}

TEST(DocumentValues, IntegersReadLikeWindowsStrtol) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Reading is in base ten and stops at the first character that does not fit, so "0x10" gives 0;
  // values out of range clamp to the nearest limit.
  const Case cases[] = {
      {" -12abc", -12}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
      {"0x10", 0},      {"", 0},                     {"+7", 7},
      {"\t\n42", 42},   {"-", 0},                    {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(DGP::ReadInt32(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(DGP::ReadInt32(nullptr), 0);
}

TEST(DocumentValues, RightsInBaseTwo) {
  struct Case {
    const char* text;
    uint64_t mask;
    const char* written;
  };
  const std::string ones65(65, '1');
  const std::string bit63 = "1" + std::string(63, '0');
  const Case cases[] = {
      {"101", 5, "101"},
      {"0011", 3, "11"},
      {"", 0, "0"},
      {"-101", 0, "0"},
      {"12", 1, "1"},
      {"0b101", 0, "0"},
      {ones65.c_str(), ~uint64_t{0}, nullptr},
      {bit63.c_str(), uint64_t{1} << 63, bit63.c_str()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DGP::ReadRights(c.text), c.mask) << c.text;
    // Null marks the row whose text cannot come back: 65 ones saturate to the full mask, which is
    // written as 64 digits and checked after the loop.
    if (c.written != nullptr) {
      char buf[DGP::kRightsTextSize];
      EXPECT_STREQ(DGP::FormatRights(c.mask, buf), c.written);
    }
  }
  char buf[DGP::kRightsTextSize];
  EXPECT_EQ(std::string(DGP::FormatRights(~uint64_t{0}, buf)), std::string(64, '1'));
}

TEST(DocumentValues, UnitSubTypeMaps) {
  struct Case {
    const char* text;  // null: no attribute
    int32_t enc;
    const char* enc_written;
    int32_t dec;
    const char* dec_written;
  };
  // The maps are not inverses. Decoder text "0" reads as 0 but is written as "1", and encoder text
  // "2" falls back to 1, written as "0".
  const Case cases[] = {
      {"0", 1, "0", 0, "1"},
      {"1", 2, "1", 1, "1"},
      {"2", 1, "0", 2, "2"},
      {"x", 1, "0", 0, "1"},
      {nullptr, 1, "0", 0, "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DGP::ReadEncSubType(c.text), c.enc);
    EXPECT_STREQ(DGP::EncSubTypeText(DGP::ReadEncSubType(c.text)), c.enc_written);
    EXPECT_EQ(DGP::ReadDecSubType(c.text), c.dec);
    EXPECT_STREQ(DGP::DecSubTypeText(DGP::ReadDecSubType(c.text)), c.dec_written);
  }
}

}  // namespace
