// "cuStartTalk" (98): opens two-way talk with a camera. "autiotype" is the
// wire's own spelling. The answer's "audiobit" and "auSampleRate" are
// optional and default to 8 bits and 8000 Hz.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUStartTalkRequest final : public CFLFormRequest<CFLCUStartTalkRequest, 98> {
 public:
  char m_cameraid[64] = {};
  uint32_t m_autiotype = 0;
  uint32_t m_type = 0;
  uint32_t m_channelno = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_autiotype>("autiotype"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
  };
};

class CFLCUStartTalkResponse final : public CFLXmlResponse<CFLCUStartTalkResponse, 98> {
 public:
  static constexpr uint32_t kDefaultAudioBits = 8;
  static constexpr uint32_t kDefaultSampleRate = 8000;

  char m_url[1024] = {};
  uint32_t m_token = 0;
  uint32_t m_session = 0;
  uint32_t m_autiotype = 0;
  uint32_t m_audiobit = kDefaultAudioBits;
  uint32_t m_auSampleRate = kDefaultSampleRate;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Self::m_autiotype>("autiotype", kCFLFieldRequired),
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_audiobit>("audiobit"),
      CFLFieldOf<&Self::m_auSampleRate>("auSampleRate"),
  };
};
