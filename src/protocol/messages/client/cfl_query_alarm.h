// "QueryAlarm" (314): stored alarms of a device channel, from an alarm
// server (at most "MaxCount", 100 unless set). The answer's body is read
// apart.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_alarm_server_text.h"

class CFLQueryAlarmRequest final : public CFLFormRequest<CFLQueryAlarmRequest, 314> {
 public:
  uint32_t m_Action = 0;
  char m_DeviceID[kCFLAlarmServerTextSize] = {};
  uint32_t m_Channel = 0;
  uint32_t m_Type = 0;
  int64_t m_StartTime = 0;
  int64_t m_EndTime = 0;
  uint32_t m_MaxCount = 100;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_Action>("Action"),       CFLFieldOf<&Self::m_DeviceID>("DeviceID"),
      CFLFieldOf<&Self::m_Channel>("Channel"),     CFLFieldOf<&Self::m_Type>("Type"),
      CFLFieldOf<&Self::m_StartTime>("StartTime"), CFLFieldOf<&Self::m_EndTime>("EndTime"),
      CFLFieldOf<&Self::m_MaxCount>("MaxCount"),
  };
};

class CFLQueryAlarmResponse final : public CFLFramingResponse<314> {};
