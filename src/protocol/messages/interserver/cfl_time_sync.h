// "timeSync" (28): a calendar date and time of day with the time server
// that gave it. A date or time value that is not a number fails the
// reading: it would otherwise set a clock to a wrong date.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLTimeSyncRequest final : public CFLFormRequest<CFLTimeSyncRequest, 28> {
 public:
  uint32_t m_year = 0;
  uint32_t m_month = 0;
  uint32_t m_day = 0;
  uint32_t m_hour = 0;
  uint32_t m_minute = 0;
  uint32_t m_second = 0;
  char m_ntsserver[128] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_year>("year", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_month>("month", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_day>("day", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_hour>("hour", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_minute>("minute", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_second>("second", kCFLFieldStrictNumber),
      CFLFieldOf<&Self::m_ntsserver>("ntsserver"),
      CFLUselessField(),
  };
};

class CFLTimeSyncResponse final : public CFLLenientResultResponse<28> {};
