/*
 * Checks Base64Encode and Base64Decode against hand-written vectors, against a separate encoder
 * defined here, and by decoding what was just encoded. The decoder writes whole three-byte groups
 * yet returns the length without padding, so the buffers are sized for full groups. Two of the
 * tests fill their buffer with 0xAA first, which shows both writes past the last group and writes
 * made by a refused call.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// An independent reference: a bit-stream codec, written without the
// group arithmetic of the library, using the same '+' / '-' alphabet.
std::string ReferenceEncode(const std::vector<uint8_t>& data) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
  std::string out;
  // Used bits are not cleared: they drift up and off the top, and the mask with 63 keeps them out
  // of the output. Just the low nbits bits, at most 12, are still pending.
  uint32_t bits = 0;
  int nbits = 0;
  for (uint8_t b : data) {
    bits = (bits << 8) | b;
    nbits += 8;
    while (nbits >= 6) {
      out += alphabet[(bits >> (nbits - 6)) & 63];
      nbits -= 6;
    }
  }
  // For 0x61 the loop emits 011000 ('Y') and leaves 01, which is shifted to 010000, or 16, giving
  // 'Q'; the padding then completes "YQ==".
  if (nbits > 0) out += alphabet[(bits << (6 - nbits)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  // Testing i + 1 avoids an unsigned wrap on an empty string and drops an odd last digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(Base64, EncodesGoldenVectors) {
  // Written by hand from the alphabet (value 62 '+', 63 '-').
  const struct {
    const char* hex;
    const char* text;
  } cases[] = {
      {"", ""},
      {"616263", "YWJj"},
      {"61", "YQ=="},
      {"6162", "YWI="},
      {"fbff", "+-8="},
      {"fbefbeff", "++++-w=="},
      {"ffffff", "----"},
      {"000102030405060708090a0b", "AAECAwQFBgcICQoL"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    EXPECT_EQ(c.text, Base64Encode(data.data(), static_cast<int32_t>(data.size()))) << c.hex;
    EXPECT_EQ(ReferenceEncode(data), c.text) << c.hex;
  }
  EXPECT_EQ("", Base64Encode(nullptr, 3));
  EXPECT_EQ("", Base64Encode("abc", -1));
}

TEST(Base64, DecodesGoldenVectorsAndReportsTheTrimmedLength) {
  const struct {
    const char* text;
    int32_t result;
    const char* hex;  // all bytes written, including the padded group's zeros
  } cases[] = {
      {"YWJj", 3, "616263"},
      {"YQ==", 1, "610000"},
      {"YWI=", 2, "616200"},
      {"+-8=", 2, "fbff00"},
      {"----", 3, "ffffff"},
      {"AAECAwQFBgcICQoL", 12, "000102030405060708090a0b"},
  };
  for (const auto& c : cases) {
    uint8_t out[32];
    std::memset(out, 0xAA, sizeof out);
    ASSERT_EQ(c.result, orb::Base64Decode(c.text, out)) << c.text;
    const std::vector<uint8_t> want = Bytes(c.hex);
    EXPECT_EQ(0, std::memcmp(out, want.data(), want.size())) << c.text;
    EXPECT_EQ(0xAA, out[want.size()]) << c.text;  // nothing past len/4*3
  }
}

TEST(Base64, DecodeRefusesBadLengthsAndSmallBuffers) {
  uint8_t out[8];
  std::memset(out, 0xAA, sizeof out);
  EXPECT_EQ(0, Base64Decode("", out));
  EXPECT_EQ(0, Base64Decode("YWJjY", out));
  EXPECT_EQ(0, Base64Decode("YWJ", out));
  EXPECT_EQ(0xAA, out[0]);
  // Eight characters need six bytes, so room for five is refused before the first write.
  EXPECT_EQ(-1, Base64Decode("YWJjYWJj", out, 5));
  EXPECT_EQ(0xAA, out[0]);
  EXPECT_EQ(6, Base64Decode("YWJjYWJj", out, 6));
  // A bad length is refused as such, whatever room is given.
  EXPECT_EQ(0, Base64Decode("YWJjY", out, 0));
  EXPECT_EQ(0, Base64Decode("", out, 0));
  char text[4] = {0};
  ASSERT_EQ(3, Base64Decode(std::string("YWJj"), text));
  EXPECT_EQ(0, std::memcmp("abc", text, 3));
}

TEST(Base64, DecodeIsLenientAboutCharactersOutsideTheAlphabet) {
  // '/' and '_' are not in this alphabet and count with their own codes;
  // every byte value maps inside the table.
  uint8_t out[3];
  ASSERT_EQ(3, Base64Decode("A/A_", out));
  const uint8_t p = 0, q = '/', r = 0, s = '_';
  // With '/' as 47 and '_' as 95 the three bytes come out as 2, 240 and 95.
  EXPECT_EQ(static_cast<uint8_t>((p << 2) | (q >> 4)), out[0]);
  EXPECT_EQ(static_cast<uint8_t>((q << 4) | (r >> 2)), out[1]);
  EXPECT_EQ(static_cast<uint8_t>((r << 6) | s), out[2]);
  // The explicit length keeps the embedded NUL; without it the string would end after two
  // characters.
  std::string high("\xff\x80\x00\x01", 4);
  EXPECT_EQ(3, Base64Decode(high, out));
}

TEST(Base64, RoundTripsRandomDataAgainstTheReference) {
  std::mt19937 rng(12345);
  for (int len = 0; len < 200; ++len) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const std::string text = Base64Encode(data.data(), len);
    ASSERT_EQ(ReferenceEncode(data), text) << len;
    // Padded groups are written in full, so one byte of data still needs three bytes here. The
    // extra byte keeps the buffer from being empty at length 0.
    std::vector<uint8_t> back(text.size() / 4 * 3 + 1);
    ASSERT_EQ(len, Base64Decode(text, back.data())) << len;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin())) << len;
  }
}

}  // namespace
