// The fallback classes (operation 0, "invalidOperation"): what the stream
// parser builds for an operation without a class, and the answer that
// CFLMessage::CreateResponse makes for it. The request's URI ends in
// "invalidOperation"; both read the framing only.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLUnknownPacketRequest final
    : public CFLRoutineRequest<0, &CFLMessageRequest::EncodeUriFraming, &CFLMessage::DecodeFramingOnly> {};

class CFLUnknownPacketResponse final : public CFLFramingResponse<0> {};
