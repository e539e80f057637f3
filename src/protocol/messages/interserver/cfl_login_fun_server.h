// "loginSvr" (1): a functional server logs in to another. The request body
// is only "useless"; the answer gives the session key and the heartbeat
// period.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLLoginFunServerRequest final
    : public CFLRoutineRequest<1, &CFLMessageRequest::EncodeUselessOnly, &CFLMessageRequest::DecodeUselessOnly> {};

class CFLLoginFunServerResponse final : public CFLXmlResponse<CFLLoginFunServerResponse, 1> {
 public:
  uint32_t m_sessionkey = 0;
  uint32_t m_heartbeat = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_sessionkey>("sessionkey", kCFLFieldRequired),
      CFLFieldOf<&Self::m_heartbeat>("heartbeat", kCFLFieldRequired),
      CFLUselessField(),
  };
};
