// "getRecordStatus" (158): the record status of a channel over a time
// span, asked with the device's address and account (never log the body;
// the password is wiped with the message). The reader leaves "useless" as
// it was. The answer names the days that hold records.
#pragma once

#include <cstring>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLGetRecordStatusRequest final : public CFLFormRequest<CFLGetRecordStatusRequest, 158> {
 public:
  uint32_t m_type = 0;
  char m_id[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  uint32_t m_devtype = 0;
  char m_devip[64] = {};
  uint16_t m_devport = 0;
  char m_username[64] = {};
  char m_userpsw[64] = {};
  uint32_t m_streamtype = 0;
  uint32_t m_prot = 0;
  uint32_t m_keyframe = 0;
  char m_url[1024] = {};
  uint32_t m_token = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_devip>("devip"),
      CFLFieldOf<&Self::m_devport>("devport"),
      CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_userpsw>("userpsw"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"),
      CFLFieldOf<&Self::m_prot>("prot"),
      CFLFieldOf<&Self::m_keyframe>("keyframe"),
      CFLFieldOf<&Self::m_url>("url"),
      CFLFieldOf<&Self::m_token>("token"),
      CFLUselessField(),
  };

  ~CFLGetRecordStatusRequest() override {
    orb::DWipe(m_userpsw);
    CFLWipeText(Http());
  }

  int Decode(const char* text, int32_t length) override {
    char useless[sizeof(m_useless)];
    std::memcpy(useless, m_useless, sizeof(useless));
    const int used = CFLFormRequest::Decode(text, length);
    std::memcpy(m_useless, useless, sizeof(useless));
    return used;
  }
};

class CFLGetRecordStatusResponse final : public CFLXmlResponse<CFLGetRecordStatusResponse, 158> {
 public:
  char m_day[128] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_day>("day")};
};
