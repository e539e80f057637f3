// "easHeartbeat" (308): keep-alive of an EAS.
#pragma once

#include "protocol/cfl_message_shape.h"

// The sender identifies itself by its id and session key and states an expiry; the answer has room
// for the same three values and adds a time.
class CFLEASHeartBeatRequest final : public CFLFormRequest<CFLEASHeartBeatRequest, 308> {
 public:
  uint32_t m_easId = 0;
  uint32_t m_sessionkey = 0;
  uint32_t m_expires = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_easId>("easId"),
      CFLFieldOf<&Self::m_sessionkey>("sessionkey"),
      CFLFieldOf<&Self::m_expires>("expires"),
  };
};

// Every field is marked required, so a peer must send all four even when the id, key and expiry
// have not changed.
class CFLEASHeartBeatResponse final : public CFLXmlResponse<CFLEASHeartBeatResponse, 308> {
 public:
  uint32_t m_easId = 0;
  uint32_t m_sessionkey = 0;
  uint32_t m_time = 0;
  // Separate from the request's m_expires; the answer may hold another value.
  uint32_t m_expires = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_easId>("easId", kCFLFieldRequired),
      CFLFieldOf<&Self::m_sessionkey>("sessionkey", kCFLFieldRequired),
      CFLFieldOf<&Self::m_time>("time", kCFLFieldRequired),
      CFLFieldOf<&Self::m_expires>("expires", kCFLFieldRequired),
  };
};
