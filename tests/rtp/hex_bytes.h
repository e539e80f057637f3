// Golden byte strings written as hex text ("80 60 00 01 ..."; blanks ignored).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Turns hex text into bytes by holding the first digit of a pair in high until the second arrives,
// so "8 0" also gives 0x80 and a digit left without a partner is dropped; Concat joins two such
// byte lists.
inline std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
