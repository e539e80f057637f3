// "cuGetDomainADSAddress" (324): the address of one alarm server of the
// domain. "id" travels before "type". The answer's server map is never
// filled from its body, which stays raw.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_server_map.h"

class CFLCUGetDomainADSByIdRequest final : public CFLFormRequest<CFLCUGetDomainADSByIdRequest, 324> {
 public:
  uint32_t m_type = 0;
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_type>("type"),
  };
};

class CFLCUGetDomainADSByIdResponse final : public CFLFramingResponse<324> {
 public:
  CFLServerMap m_serverMap;
};
