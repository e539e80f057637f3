// "cuDeviceModifyMessage" (1027): a device changed; the framing travels,
// the body is the sender's. A client unit's message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_unit_name_table.h"

class CFLCUDeviceModifyMessageRequest final : public CFLFramingRequest<1027> {
 public:
  CFLCUDeviceModifyMessageRequest() { CFLMessage::m_unit = kCFLUnitClient; }
};

class CFLCUDeviceModifyMessageResponse final : public CFLStrictResultResponse<1027> {};
