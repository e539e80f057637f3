// "cuGetRecordStatus" (157): on which days of a month a channel recorded.
// "data" names the month as six digits, year then month ("202403").
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetRecordStatusRequest final : public CFLFormRequest<CFLCUGetRecordStatusRequest, 157> {
 public:
  uint32_t m_type = 0;
  char m_id[64] = {};
  uint32_t m_channelno = 0;
  char m_data[10] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_data>("data"),
  };
};

// "day" is optional: an answer without it leaves the text empty.
class CFLCUGetRecordStatusResponse final
    : public CFLXmlResponse<CFLCUGetRecordStatusResponse, 157> {
 public:
  char m_day[128] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_day>("day")};
};
