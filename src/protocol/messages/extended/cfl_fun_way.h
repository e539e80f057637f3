// "funConfigWay" (213): the lanes of a checkpoint channel. The class names
// are the platform's own.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFL_FUN_WayRequest final : public CFLFormRequest<CFL_FUN_WayRequest, 213> {
 public:
  char m_id[64] = {};
  uint32_t m_channelno = 0;
  char m_way[4096] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_way>("way"),
  };
};

class CFL_FUN_WayResponse final : public CFLStrictResultResponse<213> {};
