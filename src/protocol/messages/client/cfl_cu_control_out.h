// "cuControlOut" (115): switches an alarm output of a device channel,
// sent to the device server.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUControlOutRequest final : public CFLFormRequest<CFLCUControlOutRequest, 115> {
 public:
  char m_id[64] = {};  // the channel's device id
  uint32_t m_channelno = 0;
  uint32_t m_clientid = 0;
  uint32_t m_command = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_command>("command"),
  };
};

class CFLCUControlOutResponse final : public CFLXmlResponse<CFLCUControlOutResponse, 115> {
 public:
  char m_clientname[64] = {};
  uint32_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientname>("clientname"),
      CFLFieldOf<&Self::m_level>("level"),
      CFLUselessField(kCFLFieldRequired),
  };
};
