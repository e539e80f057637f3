// "cuGetGroup" (173): group query. "subType" travels as a signed decimal and
// reads back through the 32-bit conversion, so "-1" stays -1. The answer's
// body is not interpreted.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetGroupRequest final : public CFLFormRequest<CFLCUGetGroupRequest, 173> {
 public:
  uint32_t m_id = 0;
  uint32_t m_type = 0;
  int32_t m_subType = 0;
  char m_code[256] = {};
  uint32_t m_reserved = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),     CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_subType>("subType"), CFLFieldOf<&Self::m_code>("code"),
      CFLFieldOf<&Self::m_reserved>("reserved"),
  };
};

class CFLCUGetGroupResponse final : public CFLFramingResponse<173> {};
