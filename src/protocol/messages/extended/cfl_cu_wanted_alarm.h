// "cuWantedAlarm" (203): a wanted vehicle seen, pushed by the picture
// server with the whole wanted-vehicle record. A form that does not fit in
// the body is refused, not cut.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/extended/cfl_traffic_alarm_form.h"
#include "protocol/messages/extended/cfl_wanted_vehicle_fields.h"

class CFLCUWantedAlarmRequest final
    : public CFLWantedVehicleFields<CFLTrafficAlarmForm<CFLCUWantedAlarmRequest, 203>, 256> {
 public:
  char m_surveyId[64] = {};
  uint32_t m_logo = 0;

  static constexpr CFLField kSurveyField[] = {CFLFieldOf<&Self::m_surveyId>("surveyId")};
  static constexpr CFLField kStoreFields[] = {
      CFLFieldOf<&Self::m_picGroupStoreID>("picGroupStoreID"),
      CFLFieldOf<&Self::m_isNeedStore>("isNeedStore"),
      CFLFieldOf<&Self::m_isStored>("isStored"),
      CFLFieldOf<&Self::m_logo>("logo"),
  };
  static constexpr auto kFields =
      CFLJoinFields(kAlarmHead, kSurveyField, kWantedVehicleFields, kStoreFields, kAlarmTail);
};

class CFLCUWantedAlarmResponse final : public CFLStrictResultResponse<203> {};
