// "addDvr" (54): a recorder is added with its address, model and account.
// The account travels as the protocol requires: never log the body; the
// password is wiped with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"
#include "protocol/messages/interserver/cfl_session_answer.h"

class CFLAddDvrRequest final : public CFLFormRequest<CFLAddDvrRequest, 54> {
 public:
  char m_id[64] = {};
  char m_provider[8] = {};
  char m_model[16] = {};
  char m_ip[64] = {};
  uint32_t m_port = 0;
  char m_username[64] = {};
  char m_userpsw[64] = {};
  uint32_t m_streamtype = 0;
  uint32_t m_devtype = 0;
  uint32_t m_proxyPort = 0;
  char m_regid[128] = {};
  char m_deviceThrid[100] = {};
  uint32_t m_streammode = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_port>("port"),           CFLFieldOf<&Self::m_streamtype>("streamtype"),
      CFLFieldOf<&Self::m_model>("model"),         CFLFieldOf<&Self::m_ip>("ip"),
      CFLFieldOf<&Self::m_username>("username"),   CFLFieldOf<&Self::m_userpsw>("userpsw"),
      CFLFieldOf<&Self::m_provider>("provider"),   CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_devtype>("devtype"),     CFLFieldOf<&Self::m_proxyPort>("proxyPort"),
      CFLFieldOf<&Self::m_regid>("regid"),         CFLFieldOf<&Self::m_deviceThrid>("deviceThrid"),
      CFLFieldOf<&Self::m_streammode>("streammode"), CFLUselessField(),
  };

  ~CFLAddDvrRequest() override {
    orb::DWipe(m_userpsw);
    CFLWipeText(Http());
  }
};

class CFLAddDvrResponse final : public CFLSessionOnlyResponse<54> {};
