// "heartbeat" (3): keep-alive between functional servers.
#pragma once

#include "protocol/cfl_message_shape.h"

// A periodic form carries the sender's expiry, capability, session and count, and the answer
// returns an expiry and a time.
class CFLHeartBeatRequest final : public CFLFormRequest<CFLHeartBeatRequest, 3> {
 public:
  uint32_t m_expires = 0;
  uint32_t m_capability = 0;
  uint32_t m_session = 0;
  uint32_t m_count = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_expires>("expires"),
      CFLFieldOf<&Self::m_capability>("capability"),
      CFLFieldOf<&Self::m_session>("session"),
      CFLFieldOf<&Self::m_count>("count"),
  };
};

// Neither the session nor the count comes back, so these fields alone do not tell which heartbeat
// is being answered.
class CFLHeartBeatResponse final : public CFLXmlResponse<CFLHeartBeatResponse, 3> {
 public:
  uint32_t m_expires = 0;
  uint32_t m_time = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_expires>("expires", kCFLFieldRequired),
      CFLFieldOf<&Self::m_time>("time", kCFLFieldRequired),
      CFLUselessField(),
  };
};
