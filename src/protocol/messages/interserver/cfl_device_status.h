// "internalDeviceStatus" (69): one device's state, pushed by the picture
// server. The device server's push to a client ("cuDeviceStatus", 64)
// carries the same form.
#pragma once

#include "protocol/cfl_message_shape.h"

template <class Derived, uint32_t Operation>
class CFLDeviceStatusForm : public CFLFormRequest<Derived, Operation> {
 public:
  char m_id[64] = {};  // the device
  uint8_t m_status = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&CFLDeviceStatusForm::m_status>("status"),
      CFLFieldOf<&CFLDeviceStatusForm::m_id>("id"),
  };
};

class CFLDeviceStatusRequest final : public CFLDeviceStatusForm<CFLDeviceStatusRequest, 69> {};

class CFLDeviceStatusResponse final : public CFLStrictResultResponse<69> {};
