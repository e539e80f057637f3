// "GetServersStatus" (2025): the running status of a domain's servers at a
// level. The answer's body, the server-status document, stays raw.
#pragma once

#include "base/d_str.h"
#include "protocol/cfl_message_shape.h"

class CFLGetServersStatusRequest final : public CFLFormRequest<CFLGetServersStatusRequest, 2025> {
 public:
  orb::DStr m_domainID;
  int32_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_level>("level"),
      CFLFieldOf<&Self::m_domainID>("domainID"),
  };
};

class CFLGetServersStatusResponse final : public CFLFramingResponse<2025> {};
