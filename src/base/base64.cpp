/*
 * Turns bytes into groups of four characters and back. Both directions use one alphabet string,
 * from which the decode table is built at compile time, so they cannot drift apart. The
 * Base64Decode that takes out_size checks the room and then calls the other, which writes without
 * knowing how large out is.
 */
#include "base/base64.h"

#include <array>

namespace orb {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
constexpr char kFill = '=';

// Value of every byte: its alphabet value, 0 for the fill character, and its
// own code for anything else (the decoder does not reject).
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (int v = 0; v < 64; ++v) table[static_cast<uint8_t>(kAlphabet[v])] = static_cast<uint8_t>(v);
  table[static_cast<uint8_t>(kFill)] = 0;
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

std::string Base64Encode(const void* data, int32_t len) {
  std::string text;
  if (data == nullptr || len < 1) return text;
  const auto* in = static_cast<const uint8_t*>(data);
  text.reserve((static_cast<size_t>(len) + 2) / 3 * 4);
  int32_t i = 0;
  for (; i + 3 <= len; i += 3) {
    const uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += kAlphabet[group & 63];
  }
  const int32_t left = len - i;
  if (left > 0) {
    // Missing bytes count as zero bits. One byte left fills two characters and two fills, two
    // bytes fill three and one: a single 0x4D gives values 19 and 16, so "TQ==".
    const uint32_t group = (in[i] << 16) | (left == 2 ? in[i + 1] << 8 : 0);
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += left == 2 ? kAlphabet[(group >> 6) & 63] : kFill;
    text += kFill;
  }
  return text;
}

int32_t Base64Decode(const std::string& text, uint8_t* out) {
  const size_t len = text.size();
  if (out == nullptr || len == 0 || len % 4 != 0) return 0;
  for (size_t i = 0, o = 0; i < len; i += 4, o += 3) {
    const uint8_t p = kDecode[static_cast<uint8_t>(text[i])];
    const uint8_t q = kDecode[static_cast<uint8_t>(text[i + 1])];
    const uint8_t r = kDecode[static_cast<uint8_t>(text[i + 2])];
    const uint8_t s = kDecode[static_cast<uint8_t>(text[i + 3])];
    // The casts drop the bits shifted above the byte. "TWFu" has values 19, 22, 5 and 46, which
    // give 77, 97 and 110, the bytes of "Man".
    out[o] = static_cast<uint8_t>((p << 2) | (q >> 4));
    out[o + 1] = static_cast<uint8_t>((q << 4) | (r >> 2));
    out[o + 2] = static_cast<uint8_t>((r << 6) | s);
  }
  int32_t n = static_cast<int32_t>(len / 4 * 3);
  // Only the last two characters shorten the count; a fill elsewhere just decodes as 0. "TQ=="
  // gives 3 - 2 = 1, although three bytes were written.
  if (text[len - 1] == kFill) {
    --n;
    if (text[len - 2] == kFill) --n;
  }
  return n;
}

int32_t Base64Decode(const std::string& text, uint8_t* out, size_t out_size) {
  // A text the decoder refuses is 0 whatever the room, as without the check.
  if (text.empty() || text.size() % 4 != 0) return 0;
  if (out_size < text.size() / 4 * 3) return -1;
  return Base64Decode(text, out);
}

}  // namespace orb
