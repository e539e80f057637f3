// "cuOperateLog" (333): an operation of the user, logged by the server.
#pragma once

#include "protocol/cfl_message_shape.h"

// Sends one operation as a form whose pairs follow the field table, not the member order: "type"
// and "channelno" go ahead of "cameraid", and the message text comes last.
class CFLCUOperateLogRequest final : public CFLFormRequest<CFLCUOperateLogRequest, 333> {
 public:
  uint32_t m_userId = 0;
  char m_cameraid[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_type = 0;
  char m_message[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_userId>("userId"),   CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_channelno>("channelno"), CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_message>("message"),
  };
};

class CFLCUOperateLogResponse final : public CFLStrictResultResponse<333> {};
