// "cuStartTimePlayback" (84): playback of a camera's recordings from a
// point in time, answered like a file playback.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_start_play_back.h"

class CFLCUTimePlayRequest final : public CFLFormRequest<CFLCUTimePlayRequest, 84> {
 public:
  uint32_t m_id = 0;  // the session's user id
  char m_cameraid[64] = {};
  uint8_t m_source = 0;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  uint32_t m_streamtype = 0;
  uint32_t m_recordType = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"),
      CFLFieldOf<&Self::m_recordType>("recordType"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
  };
};

class CFLCUTimePlayResponse final : public CFLPlaybackAnswer<84> {};
