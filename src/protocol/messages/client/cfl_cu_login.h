// "cuLogin" (41): a client unit logs in to the management or picture
// server. The answer's "id" is the user id of the session and "expires" the
// keep-alive period in seconds (CFLKeepAlive turns it into a timer period).
//
// The user name and password travel in clear, as the protocol has it: they
// never reach a log line, are refused when they hold a character the form
// cannot carry, and are wiped with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLCULoginRequest final : public CFLFormRequest<CFLCULoginRequest, 41> {
 public:
  char m_username[64] = {};
  int32_t m_id = 0;  // sent as 0
  char m_password[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_password>("password"),
  };

  ~CFLCULoginRequest() override {
    orb::DWipeReleased(m_password);
    CFLWipeText(Http());
  }

  // kCFLBadArgument, and nothing built, for a user name or password holding
  // "&", "=", CR or LF.
  int Encode() override {
    if (!CFLCredentialFits(m_username) || !CFLCredentialFits(m_password)) return kCFLBadArgument;
    // What an earlier encode wrote, since the wipe covers the last one only.
    CFLWipeText(Http());
    return CFLFormRequest::Encode();
  }
};

// Written through XmlHelper, as the management server writes it: one TAB
// per level. Read by the field table: a body that is not XML, or has no
// root "body", fails to decode (a garbage answer must not pass for a login
// with user id 0); every element is optional.
class CFLCULoginResponse final : public CFLXmlResponse<CFLCULoginResponse, 41> {
 public:
  uint32_t m_id = 0;
  char m_sessionkey[16] = {};
  int32_t m_time = 0;
  char m_addr[64] = {};
  uint32_t m_expires = 0;
  char m_alias[64] = {};
  char m_version[64] = {};
  int32_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_sessionkey>("sessionkey"), CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_id>("id"),                 CFLFieldOf<&Self::m_expires>("expires"),
      CFLFieldOf<&Self::m_addr>("addr"),             CFLFieldOf<&Self::m_alias>("alias"),
      CFLFieldOf<&Self::m_version>("version"),       CFLFieldOf<&Self::m_level>("level"),
  };

  // The elements in table order; content type 1. 0, or -1 when the
  // document does not fit in the body.
  int Encode() override;
};
