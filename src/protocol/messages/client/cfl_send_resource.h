// "SendResource" (317): the sender places the form body itself.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLSendResourceRequest final
    : public CFLRoutineRequest<317, &CFLMessageRequest::EncodePresetForm, &CFLMessage::DecodeFramingOnly> {};

class CFLSendResourceResponse final : public CFLFramingResponse<317> {};
