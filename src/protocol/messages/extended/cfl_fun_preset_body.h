// "funBatchSurvey" (207) and "funSaveDomainFile" (217): the sender places
// the body; the receiver gets it unparsed.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLFUNBatchSurveyRequest final
    : public CFLRoutineRequest<207, &CFLMessageRequest::EncodePresetBody, &CFLMessage::DecodeFramingOnly> {};

class CFLFUNBatchSurveyResponse final : public CFLStrictResultResponse<207> {};

class CFLSaveDomainFileRequest final
    : public CFLRoutineRequest<217, &CFLMessageRequest::EncodePresetBody, &CFLMessage::DecodeFramingOnly> {};

class CFLSaveDomainFileResponse final : public CFLStrictResultResponse<217> {};
