// "funNotifyDevFrameType" (354): the request carries whatever body its
// sender set. The answer class keeps the name the platform gave it.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLNotifyDevFrameTypeRequest final : public CFLFramingRequest<354> {};

class CFLotifyDevFrameTypeResponse final : public CFLStrictResultResponse<354> {};
