// "cuDeviceStatusVolume" (1009): the request carries whatever body its
// sender set.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUDeviceStatusVolumeRequest final : public CFLFramingRequest<1009> {};

class CFLCUDeviceStatusVolumeResponse final : public CFLStrictResultResponse<1009> {};
