// "getMdsInfo" (347): an MDS's account. The answer carries the password as
// the protocol requires: never log it; it is wiped with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLGetMdsInfoRequest final : public CFLFormRequest<CFLGetMdsInfoRequest, 347> {
 public:
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLGetMdsInfoResponse final : public CFLXmlResponse<CFLGetMdsInfoResponse, 347> {
 public:
  char m_clientname[128] = {};
  char m_password[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientname>("clientname"),
      CFLFieldOf<&Self::m_password>("password"),
      CFLUselessField(kCFLFieldRequired),
  };

  ~CFLGetMdsInfoResponse() override {
    orb::DWipe(m_password);
    CFLWipeText(Http());
  }
};
