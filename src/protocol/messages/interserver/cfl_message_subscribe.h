// "msgSubscribe" (29): a server asks for the messages of a type at its
// address.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLMessageSubscribeRequest final : public CFLFormRequest<CFLMessageSubscribeRequest, 29> {
 public:
  uint32_t m_type = 0;
  char m_ip[64] = {};
  uint16_t m_port = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_port>("port"),
      CFLFieldOf<&Self::m_ip>("ip"),
      CFLUselessField(),
  };
};

class CFLMessageSubscribeResponse final : public CFLLenientResultResponse<29> {};
