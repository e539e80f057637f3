// "cuIVSAlarmWithPic" (352): an analysis alarm with its pictures; the
// framing travels, the bodies are the sender's.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLIvsAlarmWithPicRequest final : public CFLFramingRequest<352> {};

class CFLIvsAlarmWithPicResponse final
    : public CFLRoutineResponse<352, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeRaw> {};
