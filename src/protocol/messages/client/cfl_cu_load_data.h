// "cuLoadData" (87): a user's own data file, fetched from the management
// server by name. The answer's body is the form "size=<n>&xml=<data>"; it
// travels raw and the client module reads it with DecodeBody.
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_document_answer.h"

class CFLCULoadDataRequest final : public CFLFormRequest<CFLCULoadDataRequest, 87> {
 public:
  uint32_t m_clientid = 0;  // the session's user id
  char m_filename[256] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_filename>("filename"),
  };
};

class CFLCULoadDataResponse final : public CFLFramingResponse<87>, public CFLDocumentAnswer {};
