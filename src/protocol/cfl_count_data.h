// The count-data body: two pairs, "count=N&data=D", where D is an opaque
// block that may itself hold "&" and "=". Batch device status, the TV-wall
// configuration requests and the TV-wall task answers carry it; their
// classes take this field set as a second base.
//
// count is what the peer states; the data a reader may use is Data(),
// which never reaches past the bytes that arrived, whatever count says.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

class CFLCountData {
 public:
  // For a built body the data's length; for a read one, the peer's number.
  uint32_t m_count = 0;

  // Keeps a copy of the length bytes at data (a NUL after them); count
  // becomes length. Null data or a length of 0 or less keep none (count 0).
  void SetData(const char* data, int32_t length);
  // Builds "count=<count>&data=<data>" (count "%u"). 0; -1 when count is
  // set without data.
  int EncodeBody();
  // Reads a received body of length bytes (no NUL needed): the first pair
  // runs to the first "&", the second is all the rest, so the data block
  // keeps its own "&"; keys are trimmed, values are not; a pair without
  // "=" is skipped. "count" reads as an unsigned decimal, "data" up to the
  // text's end or its first NUL. 0; -1 for a null text, a negative length,
  // no "&" or one at the start, or no memory.
  int DecodeBody(const char* text, int32_t length);

  // The data held: what SetData copied or DecodeBody read (empty without).
  std::string_view Data() const {
    return m_block ? std::string_view(m_block.get(), m_blockLength) : std::string_view();
  }
  // The body built or received.
  std::string_view Body() const {
    return m_body ? std::string_view(m_body.get(), m_bodyLength) : std::string_view();
  }

 private:
  std::unique_ptr<char[]> m_block;  // NUL-terminated
  uint32_t m_blockLength = 0;
  std::unique_ptr<char[]> m_body;  // NUL-terminated
  uint32_t m_bodyLength = 0;
};
