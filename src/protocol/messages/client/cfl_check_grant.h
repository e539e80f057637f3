// "checkGrant" (175): asks whether a session holds a right.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCheckGrantRequest final : public CFLFormRequest<CFLCheckGrantRequest, 175> {
 public:
  uint32_t m_id = 0;
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_session>("session"),
  };
};

class CFLCheckGrantResponse final : public CFLXmlResponse<CFLCheckGrantResponse, 175> {
 public:
  uint32_t m_right = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_right>("right", kCFLFieldRequired)};
};
