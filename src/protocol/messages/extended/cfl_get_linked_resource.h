// "linkedResource" (2013): both bodies are raw documents, read only once
// complete.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLGetLinkedResourceRequest final
    : public CFLRoutineRequest<2013, &CFLMessageRequest::EncodeUriFraming, &CFLMessage::DecodeRaw> {};

class CFLGetLinkedResourceResponse final
    : public CFLRoutineResponse<2013, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeRaw> {};
