// "cuAlarmUpdate" (108): confirms an alarm on the alarm server.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUAlarmUpdateRequest final : public CFLFormRequest<CFLCUAlarmUpdateRequest, 108> {
 public:
  uint32_t m_channelno = 0;
  char m_devid[64] = {};
  uint32_t m_type = 0;
  uint8_t m_status = 0;
  uint32_t m_alarmLevel = 0;
  uint32_t m_alarmTime = 0;
  uint32_t m_userId = 0;
  char m_username[64] = {};
  uint32_t m_confirmTime = 0;
  char m_message[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_status>("status"),
      CFLFieldOf<&Self::m_alarmLevel>("alarmLevel"),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
      CFLFieldOf<&Self::m_userId>("userId"),
      CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_confirmTime>("confirmTime"),
      CFLFieldOf<&Self::m_message>("message"),
  };
};

class CFLCUAlarmUpdateResponse final : public CFLStrictResultResponse<108> {};
