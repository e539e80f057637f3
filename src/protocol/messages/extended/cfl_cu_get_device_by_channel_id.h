// "cuGetDeviceByChannelID" (1029): the device of a channel. The request's
// form is the sender's; the answer's body stays raw.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetDeviceByChannelIDRequest final
    : public CFLRoutineRequest<1029, &CFLMessageRequest::EncodePresetForm, &CFLMessage::DecodeRaw> {};

class CFLCUGetDeviceByChannelIDResponse final : public CFLFramingResponse<1029> {};
