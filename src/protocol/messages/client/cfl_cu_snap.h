// "cuSnapPic" (1000): a snapshot of one channel of a device. The answer is
// written and read as the camera-operation answer: "clientname", "level"
// and a required "useless".
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUSnapRequest final : public CFLFormRequest<CFLCUSnapRequest, 1000> {
 public:
  char m_id[64] = {};
  uint8_t m_channelno = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
  };
};

class CFLCUSnapResponse final : public CFLXmlResponse<CFLCUSnapResponse, 1000> {
 public:
  char m_clientname[64] = {};
  uint8_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientname>("clientname"),
      CFLFieldOf<&Self::m_level>("level"),
      CFLUselessField(kCFLFieldRequired),
  };
};
