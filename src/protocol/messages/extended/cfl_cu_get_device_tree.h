// "cuGetDevTree" (2002): the devices named in a list, at most 500 a
// request. The ids travel "$"-joined in "devid", after "count".
//
// A list that does not fit in one body is refused, not cut: a cut list
// would drop devices from the tree without a word. The sender batches by
// body size as well as by count.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetDeviceTreeRequest final : public CFLFramingRequest<2002> {
 public:
  static constexpr int32_t kMaxDevices = 500;

  uint32_t m_id = 0;  // the session's user id
  int32_t m_count = 0;
  uint32_t m_compresstype = 0;
  char m_devid[kMaxDevices][64] = {};

  // Request URI and the pairs "id", "compresstype", "count" (its 32 bits
  // unsigned) and "devid", the first min(count, 500) ids (none for a count
  // of 0 or less). 0; kCFLBadArgument for an id holding "$", "&", CR or LF;
  // -1 when the list does not fit in the body.
  int Encode() override;
  // Framing and a complete body (-1 otherwise), then the pairs in body
  // order. "devid" is split by the count read before it (none when it came
  // after, or the count is 0 or negative), at most 500 ids of 63
  // characters; ids past the count are ignored. The bytes used.
  int Decode(const char* text, int32_t length) override;

  // The number of ids the list carries for the count.
  int32_t ListedCount() const;
};

class CFLCUGetDeviceTreeResponse final : public CFLFramingResponse<2002> {};
