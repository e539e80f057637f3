// "stopPlayback" (71): ends a playback session between servers.
#pragma once

#include "protocol/cfl_message_shape.h"

// Names the playback to end by its session number alone; the answer carries a result and no
// fields.
class CFLStopPlaybackRequest final : public CFLFormRequest<CFLStopPlaybackRequest, 71> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session")};
};

class CFLStopPlaybackResponse final : public CFLStrictResultResponse<71> {};
