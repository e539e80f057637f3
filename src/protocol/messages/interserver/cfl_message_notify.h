// "msgNotify" (30): delivers one subscribed message of a type as raw bytes:
//   msgtype=<type>&size=<n>&data=<n bytes>
// The data comes last and may hold any byte but "&", which would split it
// on the reading side (the data is then not taken).
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLMessageNotifyRequest final : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = 30;
  static constexpr uint32_t kAlsoServes = 30;
  static constexpr uint32_t kDataSize = 1024;

  CFLMessageNotifyRequest() : CFLMessageRequest(kOperation) {}

  uint32_t m_msgtype = 0;
  uint8_t m_data[kDataSize] = {};
  uint32_t m_size = 0;  // bytes of m_data in use

  // Request URI and the body; a size above 1024 travels as 1024, in the
  // "size" pair and in Content-Length alike. 0 or -1.
  int Encode() override;
  // Framing and a complete body (-1 otherwise). The pairs before the last
  // stretch give "msgtype" and "size"; a last stretch beginning "data"
  // gives the bytes after its fifth character, at most size and 1024 and
  // never more than the body holds. The bytes used.
  int Decode(const char* text, int32_t length) override;
};

class CFLMessageNotifyResponse final : public CFLLenientResultResponse<30> {};
