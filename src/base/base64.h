// Base64 with this system's alphabet: RFC 4648 except that value 63 is '-'
// (value 62 stays '+'); '=' fills; no line breaks. Stored data uses it, so it
// cannot be swapped for a standard codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orb {

// The Base64 text of len bytes of data; "" for no data or len < 1.
std::string Base64Encode(const void* data, int32_t len);

// Decodes text into out and returns the decoded byte count: 3 per group of 4
// characters, less one per trailing '=' (at most 2). 0, and nothing written,
// when the text is empty or its length is not a multiple of 4. The decoder is
// lenient as stored data expects: '=' counts as 0 and a character outside the
// alphabet counts with its own code. Every group writes 3 bytes, also the
// padded last one, so out must hold text.size() / 4 * 3 bytes.
int32_t Base64Decode(const std::string& text, uint8_t* out);
// The same with the room checked: -1, and nothing written, when out_size is
// below text.size() / 4 * 3 (a text of a bad length is still 0).
int32_t Base64Decode(const std::string& text, uint8_t* out, size_t out_size);
// The same into a character buffer.
inline int32_t Base64Decode(const std::string& text, char* out) {
  return Base64Decode(text, reinterpret_cast<uint8_t*>(out));
}

}  // namespace orb

// The codec is called unqualified throughout the code base.
using orb::Base64Decode;
using orb::Base64Encode;
