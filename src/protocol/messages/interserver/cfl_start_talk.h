// "startTalk" (100): two-way audio with a device. The request carries the
// device account ("username", "userpsw") as the protocol requires; never
// log its body. The password is wiped with the message. The answer names the audio format, 8-bit 8000 Hz unless it
// says otherwise.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_start_talk.h"
#include "protocol/messages/client/cfl_secret.h"

// Opens a talk by sending the device's address, account and channel as form pairs, and reads the
// session and audio format from an XML answer. The request adds a destructor to the usual field
// table because both its members and its HTTP text can hold the device password. The answer starts
// out with a default audio format, which stays in force for what the peer omits.
class CFLStartTalkRequest final : public CFLFormRequest<CFLStartTalkRequest, 100> {
 public:
  char m_cameraid[64] = {};
  char m_devip[64] = {};
  uint32_t m_devport = 0;
  char m_username[64] = {};
  char m_userpsw[64] = {};
  uint32_t m_autiotype = 0;
  char m_provider[8] = {};
  uint32_t m_devtype = 0;
  uint32_t m_type = 0;
  uint32_t m_channelno = 0;
  char m_url[1024] = {};
  uint32_t m_token = 0;

  // The key "autiotype" is spelled this way in request and answer alike; another spelling would no
  // longer match the peer's.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),   CFLFieldOf<&Self::m_devport>("devport"),
      CFLFieldOf<&Self::m_devip>("devip"),         CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_userpsw>("userpsw"), CFLFieldOf<&Self::m_autiotype>("autiotype"),
      CFLFieldOf<&Self::m_provider>("provider"),   CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_type>("type"),           CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_url>("url"),             CFLFieldOf<&Self::m_token>("token"),
  };

  ~CFLStartTalkRequest() override {
    orb::DWipe(m_userpsw);
    // The HTTP text can hold the password again, in the "userpsw" pair, so wiping the array alone
    // would leave a copy.
    CFLWipeText(Http());
  }
};

class CFLStartTalkResponse final : public CFLXmlResponse<CFLStartTalkResponse, 100> {
 public:
  char m_cameraid[64] = {};
  char m_url[1024] = {};
  uint32_t m_token = 0;
  uint32_t m_session = 0;
  uint32_t m_autiotype = 0;
  // This and the sample rate are optional in kFields, so an answer without them keeps these
  // defaults.
  uint32_t m_audiobit = CFLCUStartTalkResponse::kDefaultAudioBits;
  uint32_t m_auSampleRate = CFLCUStartTalkResponse::kDefaultSampleRate;
  uint32_t m_type = 0;
  uint32_t m_channelno = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_autiotype>("autiotype", kCFLFieldRequired),
      CFLFieldOf<&Self::m_cameraid>("cameraid", kCFLFieldRequired),
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_audiobit>("audiobit"),
      CFLFieldOf<&Self::m_auSampleRate>("auSampleRate"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
  };
};
