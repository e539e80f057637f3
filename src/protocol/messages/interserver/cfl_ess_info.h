// ESS servers: "getEssInfo" (338) asks for one (the answer's document is
// the sender's), "essInfoNotify" (339) passes its address and account. The
// account travels as the protocol requires: never log the body; the
// password is wiped with the message.
#pragma once

#include "protocol/messages/client/cfl_secret.h"
#include "protocol/messages/interserver/cfl_storage_server_shapes.h"

class CFLGetEssInfoRequest final : public CFLXmlResultRequest<338> {};
class CFLGetEssInfoResponse final : public CFLPresetXmlResponse<338> {};

class CFLEssInfoNotifyRequest final : public CFLFormRequest<CFLEssInfoNotifyRequest, 339> {
 public:
  uint32_t m_essOperation = 0;  // "operation": what happened to the server
  uint32_t m_id = 0;
  char m_ip[64] = {};
  uint32_t m_port = 0;
  char m_username[64] = {};
  char m_password[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_essOperation>("operation"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_ip>("ip"),
      CFLFieldOf<&Self::m_port>("port"),
      CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_password>("password"),
  };

  ~CFLEssInfoNotifyRequest() override {
    orb::DWipe(m_password);
    CFLWipeText(Http());
  }
};

class CFLEssInfoNotifyResponse final : public CFLStrictResultResponse<339> {};
