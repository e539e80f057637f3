// "cuStopQueryDiagInfo" (328): ends a video-diagnosis query.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUStopQueryDiagnosisInfoRequest final : public CFLFormRequest<CFLCUStopQueryDiagnosisInfoRequest, 328> {
 public:
  char m_id[64] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUStopQueryDiagnosisInfoResponse final : public CFLStrictResultResponse<328> {};
