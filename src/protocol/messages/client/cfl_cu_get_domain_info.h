// "cuGetDomainADSInfos" (323): the domain's alarm servers. The sender places
// the request body; the answer's body is not interpreted.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetDomainInfoRequest final
    : public CFLRoutineRequest<323, &CFLMessageRequest::EncodePresetForm, &CFLMessage::DecodeRaw> {};

class CFLCUGetDomainInfoResponse final : public CFLFramingResponse<323> {};
