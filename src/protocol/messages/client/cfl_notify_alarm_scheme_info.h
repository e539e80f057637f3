// "NotifyAlarmSchemeInfo" (310): a scheme notice between alarm servers.
// Unlike "NotifyAlarmSchemeChange" it carries the scheme id on 32 bits and
// the notice type as text.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_alarm_server_text.h"

class CFLNotifyAlarmSchemeInfoRequest final
    : public CFLFormRequest<CFLNotifyAlarmSchemeInfoRequest, 310> {
 public:
  uint32_t m_SchemeID = 0;
  char m_NotifyType[kCFLAlarmServerTextSize] = {};
  uint32_t m_State = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_SchemeID>("SchemeID"),
      CFLFieldOf<&Self::m_NotifyType>("NotifyType"),
      CFLFieldOf<&Self::m_State>("State"),
  };
};

class CFLNotifyAlarmSchemeInfoResponse final : public CFLStrictResultResponse<310> {};
