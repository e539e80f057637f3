// "cuStopIscsiPlayback" (348): ends a playback from network storage.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUStopIscsiPlayBackRequest final : public CFLFormRequest<CFLCUStopIscsiPlayBackRequest, 348> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session"), CFLUselessField()};
};

class CFLCUStopIscsiPlayBackResponse final : public CFLStrictResultResponse<348> {};
