// "cuSnapPicBak" (1001): the request carries whatever body its sender set.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUSnapBakRequest final : public CFLFramingRequest<1001> {};

class CFLCUSnapBakResponse final : public CFLStrictResultResponse<1001> {};
