// "cuGetDevDms" (174): which device server serves a device. The server type
// wanted is not part of the request.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetDevDmsRequest final : public CFLFormRequest<CFLCUGetDevDmsRequest, 174> {
 public:
  uint32_t m_id = 0;  // the session's user id
  char m_devid[64] = {};
  uint32_t m_reserved = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_reserved>("reserved"),
  };
};

class CFLCUGetDevDmsResponse final : public CFLXmlResponse<CFLCUGetDevDmsResponse, 174> {
 public:
  char m_dmsId[16] = {};
  char m_dmsAddr[512] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_dmsId>("dmsId", kCFLFieldRequired),
      CFLFieldOf<&Self::m_dmsAddr>("dmsAddr", kCFLFieldRequired),
  };
};
