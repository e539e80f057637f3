// "cuStartPlayBack" (52): playback of one recorded file, named by an entry
// of a record-query answer. The answer gives the media URL, session and
// token of the stream; the time playbacks answer with the same shape
// (CFLPlaybackAnswer).
#pragma once

#include "protocol/cfl_message_shape.h"

// A playback answer: written "session", "prot", "url", "token"; read
// "token", "url", "prot", "session", each required.
template <uint32_t Operation>
class CFLPlaybackAnswer : public CFLXmlResponse<CFLPlaybackAnswer<Operation>, Operation> {
  using Answer = CFLPlaybackAnswer;

 public:
  char m_url[1024] = {};
  uint32_t m_session = 0;
  uint8_t m_prot = 0;
  uint32_t m_token = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Answer::m_session>("session"),
      CFLFieldOf<&Answer::m_prot>("prot"),
      CFLFieldOf<&Answer::m_url>("url"),
      CFLFieldOf<&Answer::m_token>("token"),
  };
  static constexpr CFLField kReadFields[] = {
      CFLFieldOf<&Answer::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Answer::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Answer::m_prot>("prot", kCFLFieldRequired),
      CFLFieldOf<&Answer::m_session>("session", kCFLFieldRequired),
  };
};

class CFLCUStartPlayBackRequest final : public CFLFormRequest<CFLCUStartPlayBackRequest, 52> {
 public:
  uint32_t m_id = 0;  // the session's user id
  char m_cameraid[64] = {};
  char m_filename[64] = {};
  uint8_t m_source = 0;
  uint32_t m_ssId = 0;
  char m_diskid[32] = {};
  uint32_t m_handle = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_ssId>("ssId"),
      CFLFieldOf<&Self::m_handle>("handle"),
      CFLFieldOf<&Self::m_diskid>("diskid"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_filename>("filename"),
  };
};

class CFLCUStartPlayBackResponse final : public CFLPlaybackAnswer<52> {};
