// The receive buffer of an RTSP connection: 512000 bytes, at most 511999
// unread.
#pragma once

#include <cstdint>

#include "rtp/compacting_buffer.h"

class CRTSPBuffer : public CompactingBuffer {
 public:
  static constexpr int32_t kSize = 512000;

  CRTSPBuffer() : CompactingBuffer(kSize) {}

  // Appends len bytes: 0. When they do not fit even after compaction,
  // "warning: drop rtsp data, due to length-exceed. " goes to standard
  // output, everything held is discarded and the result is -1.
  int32_t AddData(const char* data, int32_t len);
  const char* ReadText() const { return reinterpret_cast<const char*>(ReadPtr()); }
};
