// "NotifyAlarmSchemeChange" (311): tells an alarm server that an alarm
// scheme changed. The client sends "State" 2.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLNotifyAlarmSchemeChangeRequest final
    : public CFLFormRequest<CFLNotifyAlarmSchemeChangeRequest, 311> {
 public:
  int64_t m_SchemeID = 0;
  uint32_t m_NotifyType = 0;
  uint32_t m_State = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_SchemeID>("SchemeID"),
      CFLFieldOf<&Self::m_NotifyType>("NotifyType"),
      CFLFieldOf<&Self::m_State>("State"),
  };
};

class CFLNotifyAlarmSchemeChangeResponse final : public CFLStrictResultResponse<311> {};
