// "stopTalk" (101): ends a talk session; the body is the client's stop-talk
// form. The answer names the camera.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_stop_talk.h"

class CFLStopTalkRequest final : public CFLStopTalkForm<CFLStopTalkRequest, 101> {};

class CFLStopTalkResponse final : public CFLXmlResponse<CFLStopTalkResponse, 101> {
 public:
  char m_cameraid[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid", kCFLFieldRequired),
      CFLUselessField(kCFLFieldRequired),
  };
};
