// "GetAlarmScheme" (309): asks an alarm server for an alarm scheme. The
// answer's body is read apart.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLGetAlarmSchemeRequest final : public CFLFormRequest<CFLGetAlarmSchemeRequest, 309> {
 public:
  int64_t m_Time = 0;
  uint32_t m_SchemeID = 0;
  uint32_t m_Type = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_Time>("Time"),
      CFLFieldOf<&Self::m_SchemeID>("SchemeID"),
      CFLFieldOf<&Self::m_Type>("Type"),
  };
};

class CFLGetAlarmSchemeResponse final : public CFLFramingResponse<309> {};
