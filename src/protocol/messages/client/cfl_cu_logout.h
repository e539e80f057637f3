// "cuLogout" (42): the client unit ends its session; "id" is the user id.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCULogoutRequest final : public CFLFormRequest<CFLCULogoutRequest, 42> {
 public:
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCULogoutResponse final : public CFLLenientResultResponse<42> {};
