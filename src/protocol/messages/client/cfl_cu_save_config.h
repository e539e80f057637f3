// "cuSaveConfig" (1004): a configuration text stored under an id.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUSaveConfigRequest final : public CFLFormRequest<CFLCUSaveConfigRequest, 1004> {
 public:
  char m_id[64] = {};
  char m_config[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_config>("config"),
  };
};

class CFLCUSaveConfigResponse final : public CFLStrictResultResponse<1004> {};
