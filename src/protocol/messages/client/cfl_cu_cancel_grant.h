// "cuCancelGrant" (88): withdraws a grant of a session.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUCancelGrantRequest final : public CFLFormRequest<CFLCUCancelGrantRequest, 88> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session")};
};

class CFLCUCancelGrantResponse final : public CFLStrictResultResponse<88> {};
