// "queryRecord" (72) and "funDevRecordStatus" (112): record queries whose
// answers carry the sender's own body.
#pragma once

#include "protocol/cfl_message_shape.h"

// Both requests are forms described by their kFields tables, while both answers derive from
// CFLFramingResponse and declare no values, so the receiver has to interpret the body.
class CFLQueryRecordRequest final : public CFLFormRequest<CFLQueryRecordRequest, 72> {
 public:
  uint32_t m_id = 0;
  char m_cameraid[64] = {};
  // Both ends of the span are 32 bits wide, unlike the 64-bit times of the record file notice.
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  // Source and type are single bytes, so values above 255 cannot be expressed.
  uint8_t m_source = 0;
  uint8_t m_type = 0;
  char m_cardinfo[32] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),         CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"), CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_source>("source"), CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_cardinfo>("cardinfo"),
  };
};

class CFLQueryRecordResponse final : public CFLFramingResponse<72> {};

class CFLDeviceRecordStatusRequest final : public CFLFormRequest<CFLDeviceRecordStatusRequest, 112> {
 public:
  char m_devid[64] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_devid>("devid")};
};

class CFLDeviceRecordStatusResponse final : public CFLFramingResponse<112> {};
