// "addDvrVolume" (1008): the request carries whatever body its sender set;
// the answer names the session.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/interserver/cfl_session_answer.h"

class CFLAddDvrVolumeRequest final : public CFLFramingRequest<1008> {};

class CFLAddDvrVolumeResponse final : public CFLSessionOnlyResponse<1008> {};
