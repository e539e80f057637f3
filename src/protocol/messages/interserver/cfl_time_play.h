// Playback by time: "startTimePlayback" (85) between servers, and
// "issciTimePlayback" (341) from network storage, whose request body is the
// sender's own. Both answers name where the recording's stream is served,
// written as the client catalogue's playback answers are; the storage one
// is also read as those are, while between servers "token" may be missing.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_start_play_back.h"

class CFLTimePlayRequest final : public CFLFormRequest<CFLTimePlayRequest, 85> {
 public:
  uint32_t m_id = 0;
  char m_cameraid[64] = {};
  uint8_t m_source = 0;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  uint32_t m_token = 0;
  uint32_t m_streamid = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_token>("token"),
      CFLFieldOf<&Self::m_streamid>("streamid"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
  };
};

class CFLTimePlayResponse final : public CFLXmlResponse<CFLTimePlayResponse, 85> {
 public:
  char m_url[1024] = {};
  uint32_t m_session = 0;  // the media session
  uint8_t m_prot = 0;
  uint32_t m_token = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_session>("session"),
      CFLFieldOf<&Self::m_prot>("prot"),
      CFLFieldOf<&Self::m_url>("url"),
      CFLFieldOf<&Self::m_token>("token"),
  };
  static constexpr CFLField kReadFields[] = {
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_prot>("prot", kCFLFieldRequired),
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token"),
  };
};

class CFLIscsiPlaybackByTimeRequest final
    : public CFLRoutineRequest<341, &CFLMessageRequest::EncodeUriFraming, &CFLMessage::DecodeFramingOnly> {};

class CFLIscsiPlaybackByTimeResponse final : public CFLPlaybackAnswer<341> {};
