// "cuStopPlayBack" (53): ends a playback session.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUStopPlayBackRequest final : public CFLFormRequest<CFLCUStopPlayBackRequest, 53> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session")};
};

class CFLCUStopPlayBackResponse final : public CFLLenientResultResponse<53> {};
