// "getTVWallConfigInfo" (356) and "getTVWallConfigInfoVMS" (357): a TV
// wall's configuration. The requests hold a count-data field set that
// their own codecs leave alone: the framing travels, the body is the
// sender's.
#pragma once

#include "protocol/cfl_count_data.h"
#include "protocol/cfl_message_shape.h"

class CFLCUGetTVWallConfigRequest final : public CFLFramingRequest<356>, public CFLCountData {};

class CFLCUGetTVWallConfigResponse final : public CFLStrictResultResponse<356> {};

class CFLFunGetTVWallConfigRequest final : public CFLFramingRequest<357>, public CFLCountData {};

class CFLFunGetTVWallConfigResponse final : public CFLStrictResultResponse<357> {};
