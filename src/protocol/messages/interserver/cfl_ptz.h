// "internalPtz" (70): a PTZ move between servers.
#pragma once

#include "protocol/cfl_message_shape.h"

// Sends a move as a form of three pairs; direction and step are single bytes, so each holds 0 to
// 255.
class CFLPtzRequest final : public CFLFormRequest<CFLPtzRequest, 70> {
 public:
  char m_id[64] = {};
  uint8_t m_direct = 0;
  uint8_t m_step = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_direct>("direct"),
      CFLFieldOf<&Self::m_step>("step"),
      CFLFieldOf<&Self::m_id>("id"),
  };
};

class CFLPtzResponse final : public CFLStrictResultResponse<70> {};
