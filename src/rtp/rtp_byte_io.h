// Typed big-endian access to packet bytes, one call per field (the network
// order of RTP, RTCP and the interleave prefix). The caller has checked that
// the bytes lie inside what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename T>
struct RtpByteReader {
  static_assert(std::is_unsigned<T>::value, "unsigned fields only");
  static T Read(const uint8_t* p) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | p[i]);
    return value;
  }
};

template <typename T>
struct RtpByteWriter {
  static_assert(std::is_unsigned<T>::value, "unsigned fields only");
  static void Write(uint8_t* p, T value) {
    for (size_t i = sizeof(T); i > 0; --i) {
      p[i - 1] = static_cast<uint8_t>(value & 0xFF);
      value = static_cast<T>(value >> 8);
    }
  }
};

// A 24-bit big-endian field (the cumulative loss of a report block).
inline uint32_t RtpRead24(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
inline void RtpWrite24(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 16);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value);
}
