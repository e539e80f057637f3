// "cuStopVideo" (50): closes a live stream by its media session; "planId"
// travels first.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUStopVideoRequest final : public CFLFormRequest<CFLCUStopVideoRequest, 50> {
 public:
  uint32_t m_session = 0;
  uint64_t m_planId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_planId>("planId"),
      CFLFieldOf<&Self::m_session>("session"),
  };
};

class CFLCUStopVideoResponse final : public CFLLenientResultResponse<50> {};
