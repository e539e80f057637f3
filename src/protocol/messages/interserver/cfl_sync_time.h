// "syncTime" (137): the clock exchange a management server drives over a
// client's session, step by step. The answer reports the step back. A clock
// value that is not a number fails the reading instead of reading as 0.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLSyncTimeRequest final : public CFLFormRequest<CFLSyncTimeRequest, 137> {
 public:
  char m_ip[64] = {};
  uint32_t m_level = 0;
  uint32_t m_step = 0;
  uint32_t m_time = 0;  // the sender's clock

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_ip>("ip"),
      CFLFieldOf<&Self::m_level>("level"),
      CFLFieldOf<&Self::m_step>("step"),
      CFLFieldOf<&Self::m_time>("time", kCFLFieldStrictNumber),
  };
};

// No "useless" element; an empty "step" keeps the value.
class CFLSyncTimeResponse final : public CFLXmlResponse<CFLSyncTimeResponse, 137> {
 public:
  uint32_t m_step = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_step>("step", kCFLFieldRequired)};
};
