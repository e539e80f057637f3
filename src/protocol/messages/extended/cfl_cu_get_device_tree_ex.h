// "cuGetDevTreeEx" (2022): the sender places the request body.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetDeviceTreeExRequest final
    : public CFLRoutineRequest<2022, &CFLMessageRequest::EncodePresetBody, &CFLMessage::DecodeRawUnchecked> {};

class CFLCUGetDeviceTreeExResponse final : public CFLFramingResponse<2022> {};
