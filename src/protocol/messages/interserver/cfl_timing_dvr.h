// "timingDvr" (163): gives a recorder the time. Only the low 32 bits of
// the seconds travel.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/interserver/cfl_session_answer.h"

class CFLTimingDvrRequest final : public CFLFormRequest<CFLTimingDvrRequest, 163> {
 public:
  char m_id[64] = {};
  int64_t m_time = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLTimeFieldOf<&Self::m_time>("time"),
      CFLUselessField(),
  };
};

class CFLTimingDvrResponse final : public CFLSessionOnlyResponse<163> {};
