// "notify" (2012): a pushed device-group document, read raw by the tree
// code.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLNotifyRequest final : public CFLFramingRequest<2012> {};

class CFLNotifyResponse final : public CFLStrictResultResponse<2012> {};
