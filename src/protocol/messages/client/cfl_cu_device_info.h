// A device's stream type ("cuGetDeviceStreamType", 353) and information
// ("cuGetDeviceInfo", 1025, the ids of up to 7167 characters; its answer
// is a raw document answer).
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_document_answer.h"

class CFLCUGetDeviceStreamTypeRequest final : public CFLFormRequest<CFLCUGetDeviceStreamTypeRequest, 353> {
 public:
  char m_id[64] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUGetDeviceStreamTypeResponse final : public CFLXmlResponse<CFLCUGetDeviceStreamTypeResponse, 353> {
 public:
  uint32_t m_streamtype = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_streamtype>("streamtype", kCFLFieldRequired)};
};

class CFLCUGetDeviceInfoRequest final : public CFLFormRequest<CFLCUGetDeviceInfoRequest, 1025> {
 public:
  char m_id[7168] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUGetDeviceInfoResponse final : public CFLFramingResponse<1025>, public CFLDocumentAnswer {};
