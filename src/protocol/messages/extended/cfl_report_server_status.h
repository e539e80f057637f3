// "ReportServerStatus" (2026): the sender places the request body.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLReportServerStatusRequest final
    : public CFLRoutineRequest<2026, &CFLMessageRequest::EncodePresetBody, &CFLMessage::DecodeRawUnchecked> {};

class CFLReportServerStatusResponse final : public CFLFramingResponse<2026> {};
