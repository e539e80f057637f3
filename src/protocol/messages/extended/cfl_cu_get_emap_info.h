// "getEmapInfo" (355): where the electronic-map service is. The request
// carries whatever form body the sender placed (none: Content-Length 0);
// the answer is the XML "body" with "ip" and then "port", both required
// and no "useless" element.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetEmapInfoRequest final
    : public CFLRoutineRequest<355, &CFLMessageRequest::EncodePresetForm, &CFLMessage::DecodeRaw> {
};

class CFLCUGetEmapInfoResponse final : public CFLXmlResponse<CFLCUGetEmapInfoResponse, 355> {
 public:
  uint32_t m_port = 0;
  char m_ip[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_ip>("ip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_port>("port", kCFLFieldRequired),
  };
};
