// "cuPtzNotify" (107): a PTZ notice that a device server pushes to the
// client (a lock taken or released by another client); the client answers
// it with the result-only answer.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUPtzNotifyRequest final : public CFLFormRequest<CFLCUPtzNotifyRequest, 107> {
 public:
  char m_id[64] = {};  // the camera's channel id
  uint32_t m_channelno = 0;
  uint32_t m_msgtype = 0;      // kind of notice; 0 when a received body has none
  char m_clientname[64] = {};  // the client that caused it
  uint8_t m_level = 0;         // that client's level

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_msgtype>("msgtype", kCFLFieldClearWhenAbsent),
      CFLFieldOf<&Self::m_level>("level"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_clientname>("clientname"),
  };
};

class CFLCUPtzNotifyResponse final : public CFLStrictResultResponse<107> {};
