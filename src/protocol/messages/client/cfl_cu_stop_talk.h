// "cuStopTalk" (99): closes two-way talk. CFLStopTalkForm is the whole
// request body; the inter-server stop-talk request has the same one.
#pragma once

#include "protocol/cfl_message_shape.h"

template <class Derived, uint32_t Operation>
class CFLStopTalkForm : public CFLFormRequest<Derived, Operation> {
 public:
  char m_cameraid[64] = {};
  uint32_t m_session = 0;
  uint32_t m_type = 0;
  uint32_t m_channelno = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&CFLStopTalkForm::m_cameraid>("cameraid"),
      CFLFieldOf<&CFLStopTalkForm::m_session>("session"),
      CFLFieldOf<&CFLStopTalkForm::m_type>("type"),
      CFLFieldOf<&CFLStopTalkForm::m_channelno>("channelno"),
  };
};

class CFLCUStopTalkRequest final : public CFLStopTalkForm<CFLCUStopTalkRequest, 99> {};

class CFLCUStopTalkResponse final : public CFLStrictResultResponse<99> {};
