// "cuSetAlarmHost" (134): an alarm-host setting (device, type, time span)
// sent to the power-environment server as a large message; the values
// travel under "Params" in one element "SetAlarmHost".
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_large_message.h"

class CFLCUSetAlarmHostRequest final : public CFLLargeRequest<134> {
 public:
  uint32_t m_UserId = 0;
  char m_DeviceId[64] = {};
  uint32_t m_Type = 0;
  uint32_t m_StartTime = 0;
  uint32_t m_EndTime = 0;

  int EncodeParams(XmlStream& stream) override;
  // A missing element throws, which the large-body reader reports.
  int DecodeParams(XmlStream& stream) override;
};

class CFLCUSetAlarmHostResponse final : public CFLStrictResultResponse<134> {};
