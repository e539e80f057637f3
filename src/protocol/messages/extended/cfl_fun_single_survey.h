// "funSingleSurAdd" (209) and "funSingleSurMod" (210): one wanted-vehicle
// survey added or changed. "optOrg" keeps 127 characters in the add, 255
// in the change.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/extended/cfl_wanted_vehicle_fields.h"

template <class Derived, uint32_t Operation, size_t OrgSize>
class CFLSingleSurveyForm : public CFLWantedVehicleFields<CFLFormRequest<Derived, Operation>, OrgSize> {
  using Survey = CFLSingleSurveyForm;

 public:
  char m_optSurvet[30] = {};
  uint32_t m_surveyId = 0;

  static constexpr CFLField kSurveyFields[] = {
      CFLFieldOf<&Survey::m_optSurvet>("optSurvet"),
      CFLFieldOf<&Survey::m_surveyId>("surveyId"),
  };
  static constexpr auto kFields = CFLJoinFields(kSurveyFields, Survey::kWantedVehicleFields);
};

class CFLFUNSingleSurAddRequest final : public CFLSingleSurveyForm<CFLFUNSingleSurAddRequest, 209, 128> {};

class CFLFUNSingleSurAddResponse final : public CFLStrictResultResponse<209> {};

class CFLFUNSingleSurModRequest final : public CFLSingleSurveyForm<CFLFUNSingleSurModRequest, 210, 256> {};

class CFLFUNSingleSurModResponse final : public CFLStrictResultResponse<210> {};
