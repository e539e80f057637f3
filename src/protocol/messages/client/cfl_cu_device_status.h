// A device's status: asked for by the client ("cuGetDeviceStatus", 63) and
// pushed by the device server ("cuDeviceStatus", 64).
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/interserver/cfl_device_status.h"

class CFLCUGetDeviceStatusRequest final : public CFLFormRequest<CFLCUGetDeviceStatusRequest, 63> {
 public:
  char m_id[64] = {};
  uint32_t m_type = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_id>("id"),
  };
};

class CFLCUGetDeviceStatusResponse final : public CFLXmlResponse<CFLCUGetDeviceStatusResponse, 63> {
 public:
  uint32_t m_status = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_status>("status", kCFLFieldRequired)};
};

// The servers' device-status push carries the same form.
class CFLCUDeviceStatusRequest final : public CFLDeviceStatusForm<CFLCUDeviceStatusRequest, 64> {};

class CFLCUDeviceStatusResponse final : public CFLStrictResultResponse<64> {};
