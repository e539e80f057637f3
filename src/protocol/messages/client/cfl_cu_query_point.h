// "cuQueryPoint" (74): the presets of a camera, from the management server.
// The answer's body is an array of 36-byte preset records, no header: the
// count is the body length over 36.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/cfl_message_shape.h"

class CFLCUQueryPointRequest final : public CFLFormRequest<CFLCUQueryPointRequest, 74> {
 public:
  uint32_t m_clientid = 0;
  char m_cameraid[64] = {};
  uint32_t m_channelno = 0;
  char m_devid[64] = {};  // the camera's channel id

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_devid>("devid"),
  };
};

// One preset as it travels.
struct CFLPointRecord {
  uint8_t m_number = 0;
  char m_reserved[3] = {};  // at most 2 characters
  char m_name[32] = {};
};
static_assert(sizeof(CFLPointRecord) == 36 && offsetof(CFLPointRecord, m_name) == 4,
              "a preset record is 36 bytes, its name at byte 4");

class CFLCUQueryPointResponse final : public CFLFramingResponse<74> {
 public:
  static constexpr size_t kMaxPoints = 128;
  static constexpr size_t kRecordSize = sizeof(CFLPointRecord);

  uint8_t m_count = 0;  // never above kMaxPoints once decoded
  CFLPointRecord m_points[kMaxPoints] = {};

  // The first m_count records (at most kMaxPoints) byte for byte, content
  // type 5. 0, or -1 when the framing fails.
  int Encode() override;
  // -1 for a bad message; -2 while a body below 8192 bytes is incomplete.
  // Takes the whole records of the body bytes held, at most kMaxPoints (a
  // remainder or what lies past them is ignored), each text ended within
  // its field. The bytes used.
  int Decode(const char* text, int32_t length) override;
};
