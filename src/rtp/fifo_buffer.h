// The byte FIFO in which a TCP-framed RTP session gathers received bytes
// until whole packets are present: 262144 bytes, at most 262143 held.
#pragma once

#include <cstdint>

#include "rtp/compacting_buffer.h"

class CFIFOBuffer : public CompactingBuffer {
 public:
  static constexpr int32_t kSize = 262144;

  CFIFOBuffer() : CompactingBuffer(kSize) {}

  // Appends len bytes: 0. When they do not fit even after compaction,
  // everything held is discarded (logged) and the result is -1.
  int32_t AddData(const uint8_t* data, int32_t len);
};
