// Record plans: "recordPlanAdd" (105) adds one with the device's address
// and account, "recordPlanStop" (117) stops it. Both bodies end with "&".
// The device account travels as the protocol requires: never log the
// body; the password is wiped with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLAddRecordPlanRequest final : public CFLFormRequest<CFLAddRecordPlanRequest, 105> {
 public:
  // Peers end the body with "&" after the last pair too.
  static constexpr bool kEndsWithAmpersand = true;
  uint64_t m_id = 0;
  char m_cameraid[64] = {};
  uint32_t m_rectype = 0;
  uint32_t m_policy = 0;
  uint32_t m_policyValue = 0;
  char m_provider[8] = {};
  char m_model[16] = {};
  char m_mtsIp[64] = {};
  uint32_t m_mtsPort = 0;
  uint32_t m_begintime = 0;
  uint32_t m_devtype = 0;
  char m_devip[64] = {};
  uint16_t m_devport = 0;
  char m_username[64] = {};
  char m_userpsw[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_devip>("devip"),
      CFLFieldOf<&Self::m_devport>("devport"),
      CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_userpsw>("userpsw"),
      CFLFieldOf<&Self::m_rectype>("rectype"),
      CFLFieldOf<&Self::m_policy>("policy"),
      CFLFieldOf<&Self::m_policyValue>("policyValue"),
      CFLFieldOf<&Self::m_provider>("provider"),
      CFLFieldOf<&Self::m_model>("model"),
      CFLFieldOf<&Self::m_mtsIp>("mtsIp"),
      CFLFieldOf<&Self::m_mtsPort>("mtsPort"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
  };

  ~CFLAddRecordPlanRequest() override {
    orb::DWipe(m_userpsw);
    CFLWipeText(Http());
  }
};

class CFLAddRecordPlanResponse final : public CFLStrictResultResponse<105> {};

class CFLStopRecordPlanRequest final : public CFLFormRequest<CFLStopRecordPlanRequest, 117> {
 public:
  // Peers end the body with "&" after the last pair too.
  static constexpr bool kEndsWithAmpersand = true;
  uint64_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLStopRecordPlanResponse final : public CFLStrictResultResponse<117> {};
