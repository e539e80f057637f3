// "cuHeartbeat" (43): keep-alive of a client unit, sent to every server it
// is logged in to. "expires" carries the whole seconds since the login.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUHeartBeatRequest final : public CFLFormRequest<CFLCUHeartBeatRequest, 43> {
 public:
  uint32_t m_id = 0;
  uint32_t m_expires = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_expires>("expires"),
  };
};

class CFLCUHeartBeatResponse final : public CFLXmlResponse<CFLCUHeartBeatResponse, 43> {
 public:
  uint32_t m_unit = 0;
  uint32_t m_time = 0;
  uint32_t m_expires = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_unit>("unit", kCFLFieldRequired),
      CFLFieldOf<&Self::m_time>("time", kCFLFieldRequired),
      CFLFieldOf<&Self::m_expires>("expires", kCFLFieldRequired),
  };
};
