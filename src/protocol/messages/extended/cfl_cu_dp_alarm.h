// "cuDpAlarm" (202): a traffic alarm pushed by the picture server, with the
// vehicle's colours, its lane and up to six picture paths. A form that
// does not fit in the body is refused, not cut.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/extended/cfl_traffic_alarm_form.h"

class CFLCUDpAlarmRequest final : public CFLTrafficAlarmForm<CFLCUDpAlarmRequest, 202> {
 public:
  uint32_t m_carNumColor = 0;
  uint32_t m_carColor = 0;
  uint32_t m_logo = 0;
  uint32_t m_wayNo = 0;  // the lane

  static constexpr CFLField kOwnFields[] = {
      CFLFieldOf<&Self::m_carNumColor>("carNumColor"),
      CFLFieldOf<&Self::m_carColor>("carColor"),
      CFLFieldOf<&Self::m_logo>("logo"),
      CFLFieldOf<&Self::m_wayNo>("wayNo"),
      CFLFieldOf<&Self::m_picGroupStoreID>("picGroupStoreID"),
      CFLFieldOf<&Self::m_isNeedStore>("isNeedStore"),
      CFLFieldOf<&Self::m_isStored>("isStored"),
  };
  static constexpr auto kFields = CFLJoinFields(kAlarmHead, kOwnFields, kAlarmTail);
};

class CFLCUDpAlarmResponse final : public CFLStrictResultResponse<202> {};
