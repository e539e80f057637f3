// "getChnRight" (2008): a user's rights on one channel, as a 64-bit mask.
// The answer is written time, level, statusRight and read statusRight
// first; only statusRight is required.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLGetChnRightRequest final : public CFLFormRequest<CFLGetChnRightRequest, 2008> {
 public:
  char m_id[64] = {};  // the channel's device
  uint32_t m_type = 0;
  uint32_t m_unitId = 0;
  uint32_t m_channelno = 0;
  uint32_t m_userId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),   CFLFieldOf<&Self::m_unitId>("unitId"),
      CFLFieldOf<&Self::m_channelno>("channelno"), CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_userId>("userId"),
  };
};

class CFLGetChnRightResponse final : public CFLXmlResponse<CFLGetChnRightResponse, 2008> {
 public:
  uint64_t m_statusRight = 0;
  uint32_t m_time = 0;
  uint32_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_level>("level"),
      CFLFieldOf<&Self::m_statusRight>("statusRight", kCFLFieldRequired),
      CFLUselessField(),
  };
  static constexpr CFLField kReadFields[] = {
      CFLFieldOf<&Self::m_statusRight>("statusRight", kCFLFieldRequired),
      CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_level>("level"),
      CFLUselessField(),
  };
};
