// "addDvrVolume" (1008): the request carries whatever body its sender set;
// the answer names the session.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLAddDvrVolumeRequest final : public CFLFramingRequest<1008> {};

class CFLAddDvrVolumeResponse final : public CFLXmlResponse<CFLAddDvrVolumeResponse, 1008> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired)};
};
