// "deleteSchemeInfo" (1035): removes an alarm scheme by its dbid.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUDeleteSchemeInfoRequest final : public CFLFormRequest<CFLCUDeleteSchemeInfoRequest, 1035> {
 public:
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUDeleteSchemeInfoResponse final : public CFLStrictResultResponse<1035> {};
