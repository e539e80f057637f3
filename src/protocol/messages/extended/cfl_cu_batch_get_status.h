// "batchGetStatus" (2009): the status of many devices at once, asked of the
// picture server. Both sides carry a count-data body: the request's is
// built with SetData and EncodeBody and sent after the framing; an answer
// of 8192 bytes or more is read with DecodeBody from the gathered body.
#pragma once

#include "protocol/cfl_count_data.h"
#include "protocol/cfl_message_shape.h"

class CFLCUBatchGetStatusRequest final
    : public CFLRoutineRequest<2009, &CFLMessageRequest::EncodePresetBody, &CFLMessage::DecodeFramingOnly>,
      public CFLCountData {};

class CFLCUBatchGetStatusResponse final : public CFLFramingResponse<2009>, public CFLCountData {};
