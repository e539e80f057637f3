// "linkedResource" (2013): both bodies are raw documents. The request's is
// read only once complete; the answer's may be a document of any size, so a
// large one is taken on the large-message path rather than refused.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLGetLinkedResourceRequest final
    : public CFLRoutineRequest<2013, &CFLMessageRequest::EncodeUriFraming, &CFLMessage::DecodeRaw> {};

class CFLGetLinkedResourceResponse final
    : public CFLRoutineResponse<2013, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeFramingOnly> {};
