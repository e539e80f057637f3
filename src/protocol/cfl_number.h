// Number conversions of the protocol texts. They read a length-bounded text
// (no NUL needed) and never fail: a text without digits reads as 0, as the
// platform's peers expect.
#pragma once

#include <cstdint>
#include <string_view>

namespace protocol {

// The 32-bit unsigned base-10 conversion of the platform: leading blanks, an
// optional sign, then the leading digits; 0 without digits; the largest
// value when the digits exceed it; a '-' negates modulo 2^32 ("-1" reads as
// 4294967295). Narrower fields keep the low bits of the result.
uint32_t ParseUnsigned32(std::string_view text);
// The same on 64 bits.
uint64_t ParseUnsigned64(std::string_view text);
// Signed base-10 conversions: leading blanks, optional sign, leading digits;
// out-of-range values saturate at the type's bounds.
int32_t ParseSigned32(std::string_view text);
int64_t ParseSigned64(std::string_view text);
// A decimal floating-point text (at most 63 characters are looked at).
double ParseDouble(std::string_view text);

// Strict form for lengths that frame a stream: the whole text is 1 to 10
// decimal digits and its value is at most limit. False otherwise (out is
// left unchanged).
bool ParseStrictLength(std::string_view text, int64_t limit, int32_t* out);

}  // namespace protocol
