// "redirect" (2011): the connection data of a camera's device. The ports
// keep the low 16 bits of what is read. The device account travels in
// clear, as the protocol has it: it never reaches a log line and is wiped
// with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLRedirectRequest final : public CFLFormRequest<CFLRedirectRequest, 2011> {
 public:
  char m_cameraid[64] = {};
  uint32_t m_devtype = 0;
  char m_devip[64] = {};
  uint16_t m_devport = 0;
  char m_username[64] = {};
  char m_userpsw[64] = {};
  uint32_t m_streamtype = 0;
  char m_regid[128] = {};
  char m_ip[64] = {};
  uint16_t m_proxyPort = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),     CFLFieldOf<&Self::m_devip>("devip"),
      CFLFieldOf<&Self::m_devport>("devport"),       CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_username>("username"),     CFLFieldOf<&Self::m_userpsw>("userpsw"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"), CFLFieldOf<&Self::m_regid>("regid"),
      CFLFieldOf<&Self::m_ip>("ip"),                 CFLFieldOf<&Self::m_proxyPort>("proxyPort"),
  };

  ~CFLRedirectRequest() override {
    orb::DWipe(m_userpsw);
    CFLWipeText(Http());
  }

  // kCFLBadArgument, and nothing built, for an account holding "&", "=",
  // CR or LF.
  int Encode() override {
    if (!CFLCredentialFits(m_username) || !CFLCredentialFits(m_userpsw)) return kCFLBadArgument;
    CFLWipeText(Http());
    return CFLFormRequest::Encode();
  }
};

class CFLRedirectResponse final : public CFLStrictResultResponse<2011> {};
