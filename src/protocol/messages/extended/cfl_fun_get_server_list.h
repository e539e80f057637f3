// "GetRedirectServerList" (2028): the redirect servers of a type. The
// answer's body stays raw.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_server_map.h"

class CFLFunGetServerListRequest final : public CFLFormRequest<CFLFunGetServerListRequest, 2028> {
 public:
  uint32_t m_type = 0;  // a server type code

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_type>("type")};
};

class CFLFunGetServerListResponse final : public CFLFramingResponse<2028> {
 public:
  CFLServerMap m_serverMap;
};
