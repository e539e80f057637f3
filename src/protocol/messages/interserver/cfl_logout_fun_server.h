// "logoutSvr" (2): a functional server logs out; the body is only
// "useless".
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLLogoutFunServerRequest final
    : public CFLRoutineRequest<2, &CFLMessageRequest::EncodeUselessOnly, &CFLMessageRequest::DecodeUselessOnly> {};

class CFLLogoutFunServerResponse final : public CFLLenientResultResponse<2> {};
