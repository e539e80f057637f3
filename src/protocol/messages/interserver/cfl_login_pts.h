// "funLoginPts" (250): a traffic server logs in with its account (never
// log the body; the password is wiped with the message).
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLLoginPtsRequest final : public CFLFormRequest<CFLLoginPtsRequest, 250> {
 public:
  char m_username[64] = {};
  char m_password[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_password>("password"),
  };

  ~CFLLoginPtsRequest() override {
    orb::DWipe(m_password);
    CFLWipeText(Http());
  }
};

class CFLLoginPtsResponse final : public CFLXmlResponse<CFLLoginPtsResponse, 250> {
 public:
  uint32_t m_sessionkey = 0;
  uint32_t m_heartbeat = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_sessionkey>("sessionkey", kCFLFieldRequired),
      CFLFieldOf<&Self::m_heartbeat>("heartbeat", kCFLFieldRequired),
      CFLUselessField(kCFLFieldRequired),
  };
};
