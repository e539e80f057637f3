// "doorOvertimeRule" (2014): a door controller's five-level overtime rule.
// The answer's body stays raw.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLDoorOvertimeRuleRequest final : public CFLFormRequest<CFLDoorOvertimeRuleRequest, 2014> {
 public:
  int32_t m_level1 = 0;
  int32_t m_level2 = 0;
  int32_t m_level3 = 0;
  int32_t m_level4 = 0;
  int32_t m_level5 = 0;
  int64_t m_time1 = 0;
  int64_t m_time2 = 0;
  int64_t m_time3 = 0;
  int64_t m_time4 = 0;
  int64_t m_time5 = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_level1>("level1"), CFLFieldOf<&Self::m_level2>("level2"),
      CFLFieldOf<&Self::m_level3>("level3"), CFLFieldOf<&Self::m_level4>("level4"),
      CFLFieldOf<&Self::m_level5>("level5"), CFLFieldOf<&Self::m_time1>("time1"),
      CFLFieldOf<&Self::m_time2>("time2"),   CFLFieldOf<&Self::m_time3>("time3"),
      CFLFieldOf<&Self::m_time4>("time4"),   CFLFieldOf<&Self::m_time5>("time5"),
  };
};

class CFLDoorOvertimeRuleResponse final
    : public CFLRoutineResponse<2014, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeRaw> {};
