// "cuRecQueryByAlarm" (114): the recordings an alarm plan made around an
// alarm. The answer's body is a record list read apart, as for
// "cuQueryRecord".
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUQueryRecordByAlarmRequest final
    : public CFLFormRequest<CFLCUQueryRecordByAlarmRequest, 114> {
 public:
  uint32_t m_id = 0;
  uint32_t m_alarmTime = 0;
  uint64_t m_planId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_planId>("planId"),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
  };
};

class CFLCUQueryRecordByAlarmResponse final : public CFLFramingResponse<114> {};
