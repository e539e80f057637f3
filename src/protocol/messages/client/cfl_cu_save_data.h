// "cuSaveData" (86): stores a user's own data file on the management
// server. The data ends the body and travels whole (count bytes).
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_document_form.h"

class CFLCUSaveDataRequest final : public CFLDocumentRequest<CFLCUSaveDataRequest, 86> {
 public:
  uint32_t m_clientid = 0;  // the session's user id
  char m_filename[256] = {};
  uint32_t m_tvwallId = 0;
  uint32_t m_taskId = 0;
  char m_desc[256] = {};
  uint32_t m_type = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"), CFLFieldOf<&Self::m_filename>("filename"),
      CFLFieldOf<&Self::m_tvwallId>("tvwallId"), CFLFieldOf<&Self::m_taskId>("taskId"),
      CFLDocumentLengthField("count"),           CFLFieldOf<&Self::m_desc>("desc"),
      CFLFieldOf<&Self::m_type>("type"),
  };
  static constexpr char kDocumentKey[] = "data";
};

class CFLCUSaveDataResponse final : public CFLStrictResultResponse<86> {};
