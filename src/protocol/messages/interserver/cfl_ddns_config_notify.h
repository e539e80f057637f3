// "dnsNotify" (93): four DDNS configuration records of 68 bytes, carried
// as opaque bytes: the body is the 272 bytes themselves.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLDdnsConfigNotifyRequest final : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = 93;
  static constexpr uint32_t kAlsoServes = 93;
  static constexpr size_t kRecords = 4;
  static constexpr size_t kRecordSize = 68;

  CFLDdnsConfigNotifyRequest() : CFLMessageRequest(kOperation) {}

  uint8_t m_config[kRecords][kRecordSize] = {};

  // Request URI, content type 5 and the 272 bytes. 0 or -1.
  int Encode() override;
  // Framing and a complete body (-1 otherwise); the body's first 272 bytes
  // become the records, and what a shorter body does not cover is zero.
  // The bytes used.
  int Decode(const char* text, int32_t length) override;
};

class CFLDdnsConfigNotifyResponse final : public CFLStrictResultResponse<93> {};
