// Playback by time: "startTimePlayback" (85) between servers, and
// "issciTimePlayback" (341) from network storage, whose request body is the
// sender's own.
//
// CFLTimePlayAnswer is the answer naming where the recording's stream is
// served. The playback answers of the client catalogue ("cuStartPlayBack",
// "cuStartTimePlayback", "cuIssciTimePlayback") are written and read the
// same way: each is CFLTimePlayAnswer<its own class, its code>, which
// requires all four elements ("token", "url", "prot", "session", looked up
// in that order).
#pragma once

#include "protocol/cfl_message_shape.h"

template <class Derived, uint32_t Operation>
class CFLTimePlayAnswer : public CFLXmlResponse<Derived, Operation> {
 public:
  char m_url[1024] = {};
  uint32_t m_session = 0;  // the media session
  uint8_t m_prot = 0;
  uint32_t m_token = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&CFLTimePlayAnswer::m_session>("session"),
      CFLFieldOf<&CFLTimePlayAnswer::m_prot>("prot"),
      CFLFieldOf<&CFLTimePlayAnswer::m_url>("url"),
      CFLFieldOf<&CFLTimePlayAnswer::m_token>("token"),
  };
  static constexpr CFLField kReadFields[] = {
      CFLFieldOf<&CFLTimePlayAnswer::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&CFLTimePlayAnswer::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&CFLTimePlayAnswer::m_prot>("prot", kCFLFieldRequired),
      CFLFieldOf<&CFLTimePlayAnswer::m_session>("session", kCFLFieldRequired),
  };
};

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

// Between servers "token" may be missing.
class CFLTimePlayResponse final : public CFLTimePlayAnswer<CFLTimePlayResponse, 85> {
 public:
  static constexpr CFLField kReadFields[] = {
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_prot>("prot", kCFLFieldRequired),
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token"),
  };
};

class CFLIscsiPlaybackByTimeRequest final
    : public CFLRoutineRequest<341, &CFLMessageRequest::EncodeUriFraming, &CFLMessage::DecodeFramingOnly> {};

class CFLIscsiPlaybackByTimeResponse final : public CFLTimePlayAnswer<CFLIscsiPlaybackByTimeResponse, 341> {};
