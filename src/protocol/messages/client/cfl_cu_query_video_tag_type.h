// "cuQueryVideoTagType" (140): both directions carry raw bodies.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUQueryVideoTagTypeRequest final : public CFLFramingRequest<140> {};

class CFLCUQueryVideoTagTypeResponse final : public CFLFramingResponse<140> {};
