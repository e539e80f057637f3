// "cuGetOrgTree" (2003): one department of the organisation tree. The keys
// travel in another order than the fields are declared; "subType" as a
// signed decimal (read back through the 32-bit conversion, so "-1" stays
// -1). The answer's body is the device-group document, kept raw.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetOrgTreeRequest final : public CFLFormRequest<CFLCUGetOrgTreeRequest, 2003> {
 public:
  uint32_t m_id = 0;  // the session's user id
  uint32_t m_type = 0;
  int32_t m_subType = 0;
  char m_code[256] = {};  // the department's coding, "001" for the root
  uint32_t m_reserved = 0;
  uint64_t m_time = 0;  // the department's modification time as the client knows it
  uint32_t m_compresstype = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_compresstype>("compresstype"),
      CFLFieldOf<&Self::m_subType>("subType"),
      CFLFieldOf<&Self::m_code>("code"),
      CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_reserved>("reserved"),
  };
};

class CFLCUGetOrgTreeResponse final : public CFLFramingResponse<2003> {};
