// "cuIssciTimePlayback" (340, the platform's spelling): playback by time
// from network storage, answered like a file playback.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_start_play_back.h"

// Asks for playback of a camera's recording between two times, naming the disk that holds it, and
// takes the shared playback answer under its own operation number. The kFields table sets the
// order on the wire, where the two times go ahead of the stream type and "diskid" comes last.
class CFLCUIscsiPlaybackByTimeRequest final
    : public CFLFormRequest<CFLCUIscsiPlaybackByTimeRequest, 340> {
 public:
  uint32_t m_id = 0;
  char m_cameraid[64] = {};
  uint16_t m_streamtype = 0;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  char m_diskid[128] = {};
  uint32_t m_size = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"),
      CFLFieldOf<&Self::m_size>("size"),
      CFLFieldOf<&Self::m_diskid>("diskid"),
  };
};

class CFLCUIscsiPlaybackByTimeResponse final : public CFLPlaybackAnswer<340> {};
