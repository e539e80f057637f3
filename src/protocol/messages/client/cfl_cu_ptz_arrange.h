// "cuPtzArrange" (106): locks or unlocks a camera's PTZ for the client. A
// refused lock names, in the answer, the client that holds the camera.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUPtzArrangeRequest final : public CFLFormRequest<CFLCUPtzArrangeRequest, 106> {
 public:
  char m_id[64] = {};  // the camera's channel id
  uint32_t m_channelno = 0;
  uint32_t m_clientid = 0;
  uint32_t m_command = 0;  // 0 when a received body has none
  uint32_t m_timelen = 0;  // duration
  uint32_t m_extend = 0;
  uint32_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_command>("command", kCFLFieldClearWhenAbsent),
      CFLFieldOf<&Self::m_timelen>("timelen"),
      CFLFieldOf<&Self::m_extend>("extend"),
      CFLFieldOf<&Self::m_level>("level"),
      CFLFieldOf<&Self::m_id>("id"),
  };
};

// "level" before "clientname", both optional, and no "useless".
class CFLCUPtzArrangeResponse final : public CFLXmlResponse<CFLCUPtzArrangeResponse, 106> {
 public:
  char m_clientname[64] = {};
  uint8_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_level>("level"),
      CFLFieldOf<&Self::m_clientname>("clientname"),
  };
};
