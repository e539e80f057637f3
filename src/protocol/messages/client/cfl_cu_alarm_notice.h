// Alarm notices to a client unit: a device alarm ("cuAlarm", 62, whose
// form the servers' "internalAlarm" shares), a system alarm
// ("cuSystemAlarm", 145) and an on-screen-display text ("cuOsdAlarm",
// 1005).
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"

// The form of a device alarm, shared by "cuAlarm" and the servers'
// "internalAlarm".
template <class Derived, uint32_t Operation>
class CFLDeviceAlarmForm : public CFLFormRequest<Derived, Operation> {
  using Form = CFLDeviceAlarmForm;

 public:
  uint32_t m_channelno = 0;
  char m_id[64] = {};
  uint32_t m_type = 0;
  uint8_t m_status = 0;
  uint32_t m_alarmLevel = 0;
  uint32_t m_alarmTime = 0;
  uint32_t m_devtype = 0;
  char m_message[4096] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Form::m_type>("type"),           CFLFieldOf<&Form::m_status>("status"),
      CFLFieldOf<&Form::m_channelno>("channelno"), CFLFieldOf<&Form::m_alarmLevel>("alarmLevel"),
      CFLFieldOf<&Form::m_alarmTime>("alarmTime"), CFLFieldOf<&Form::m_devtype>("devtype"),
      CFLFieldOf<&Form::m_id>("id"),               CFLFieldOf<&Form::m_message>("message"),
  };
};

class CFLCUAlarmRequest final : public CFLDeviceAlarmForm<CFLCUAlarmRequest, 62> {};

class CFLCUAlarmResponse final : public CFLStrictResultResponse<62> {};

class CFLCUSystemAlarmRequest final : public CFLFormRequest<CFLCUSystemAlarmRequest, 145> {
 public:
  uint32_t m_id = 0;
  uint32_t m_type = 0;
  uint32_t m_subType = 0;
  uint32_t m_alarmLevel = 0;
  uint32_t m_alarmTime = 0;
  uint32_t m_status = 0;
  char m_message[4096] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_status>("status"),
      CFLFieldOf<&Self::m_subType>("subType"),
      CFLFieldOf<&Self::m_alarmLevel>("alarmLevel"),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
      CFLFieldOf<&Self::m_message>("message"),
  };
};

class CFLCUSystemAlarmResponse final : public CFLStrictResultResponse<145> {};

class CFLCUOSDAlarmRequest final : public CFLFormRequest<CFLCUOSDAlarmRequest, 1005> {
 public:
  uint8_t m_channelno = 0;
  char m_id[64] = {};
  char m_message[4096] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_message>("message"),
  };
};

class CFLCUOSDAlarmResponse final : public CFLStrictResultResponse<1005> {};
