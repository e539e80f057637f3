// "Login" (318): opens a session with an alarm server. The request carries
// no credential (the client leaves both fields 0 and judges the answer by
// its status), so this is session set-up, not authentication.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLLoginRequest final : public CFLFormRequest<CFLLoginRequest, 318> {
 public:
  uint32_t m_Expires = 0;
  uint32_t m_Param = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_Expires>("Expires"),
      CFLFieldOf<&Self::m_Param>("Param"),
  };
};

// Result only; a short body is waited for (-2), not refused.
class CFLLoginResponse final : public CFLAwaitingResultResponse<318> {};
