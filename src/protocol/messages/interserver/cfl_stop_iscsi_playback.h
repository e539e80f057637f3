// "stopIscsiPlayback" (349): ends a playback from network storage.
#pragma once

#include "protocol/cfl_message_shape.h"

// Sends the playback's session number as the request's single form pair; the answer is a bare
// result, read strictly.
class CFLStopIscsiPlaybackRequest final : public CFLFormRequest<CFLStopIscsiPlaybackRequest, 349> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session")};
};

class CFLStopIscsiPlaybackResponse final : public CFLStrictResultResponse<349> {};
