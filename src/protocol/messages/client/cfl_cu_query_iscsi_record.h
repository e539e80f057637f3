// "cuQueryIscsiRecord" (342): the recordings of a channel on network
// storage. The answer's body is a record list read apart.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUQueryIscsiRecordRequest final
    : public CFLFormRequest<CFLCUQueryIscsiRecordRequest, 342> {
 public:
  char m_id[64] = {};
  uint16_t m_channelno = 0;
  uint16_t m_streamtype = 0;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"),
  };
};

class CFLCUQueryIscsiRecordResponse final : public CFLFramingResponse<342> {};
