// Alarms between servers: "internalAlarm" (68), a device alarm (the same
// form as the client's "cuAlarm"), and "funSystemAlarm" (144), a server's
// own alarm with its disk capacities.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_alarm_notice.h"

class CFLAlarmRequest final : public CFLDeviceAlarmForm<CFLAlarmRequest, 68> {};

class CFLAlarmResponse final : public CFLStrictResultResponse<68> {};

class CFLFUNSystemAlarmRequest final : public CFLFormRequest<CFLFUNSystemAlarmRequest, 144> {
 public:
  uint32_t m_id = 0;
  uint32_t m_type = 0;
  uint32_t m_subType = 0;
  uint32_t m_alarmLevel = 0;
  uint32_t m_alarmTime = 0;
  uint32_t m_status = 0;
  uint64_t m_diskCapacity = 0;
  uint64_t m_usedCapacity = 0;
  char m_message[4096] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_status>("status"),
      CFLFieldOf<&Self::m_subType>("subType"),
      CFLFieldOf<&Self::m_alarmLevel>("alarmLevel"),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
      CFLFieldOf<&Self::m_diskCapacity>("diskCapacity"),
      CFLFieldOf<&Self::m_usedCapacity>("usedCapacity"),
      CFLFieldOf<&Self::m_message>("message"),
  };
};

class CFLFUNSystemAlarmResponse final : public CFLStrictResultResponse<144> {};
