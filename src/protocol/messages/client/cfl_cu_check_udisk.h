// "cuCheckUdisk" (159): whether a U-disk is known. The answer's status is
// all bits set until a status is read.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUCheckUdiskIdRequest final : public CFLFormRequest<CFLCUCheckUdiskIdRequest, 159> {
 public:
  char m_id[128] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUCheckUdiskIdResponse final : public CFLXmlResponse<CFLCUCheckUdiskIdResponse, 159> {
 public:
  uint32_t m_status = 0xFFFFFFFFu;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_status>("status", kCFLFieldRequired)};
};
