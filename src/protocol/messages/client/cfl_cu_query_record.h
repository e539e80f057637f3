// "cuQueryRecord" (51): the recordings of a camera in a time span. The
// answer's body is a packed array of record entries that the management
// server client reads itself.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUQueryRecordRequest final : public CFLFormRequest<CFLCUQueryRecordRequest, 51> {
 public:
  uint32_t m_id = 0;  // the session's user id
  char m_cameraid[64] = {};
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  uint8_t m_source = 0;
  uint32_t m_type = 0;
  char m_cardinfo[32] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_cardinfo>("cardinfo"),
  };
};

class CFLCUQueryRecordResponse final : public CFLFramingResponse<51> {};
