// "cuStopCarInfo" (201): ends a vehicle-information subscription.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUStopCarInfoRequest final : public CFLFormRequest<CFLCUStopCarInfoRequest, 201> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session"), CFLUselessField()};
};

class CFLCUStopCarInfoResponse final : public CFLStrictResultResponse<201> {};
