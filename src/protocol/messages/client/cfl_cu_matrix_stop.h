// The answer of "cuStopMatrix" (89), also of "cuCloseMatrix" (95).
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUMatrixStopResponse final : public CFLStrictResultResponse<89, 95> {};
