// "fundelVrxDevice" (205): removes a device of a traffic server.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLDeleteVrxDeviceRequest final : public CFLFormRequest<CFLDeleteVrxDeviceRequest, 205> {
 public:
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLDeleteVrxDeviceResponse final : public CFLStrictResultResponse<205> {};
