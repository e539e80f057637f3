// "queryFTPConfig" (371): where pictures of a kind are stored. The answer's
// body is a form, not XML: "url" is a "|"-separated list of FTP addresses,
// "username" and "userpsw" the account for them. The account travels in
// clear, as the protocol has it: it never reaches a log line and is wiped
// with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLCUQueryFTPConfigRequest final : public CFLFormRequest<CFLCUQueryFTPConfigRequest, 371> {
 public:
  uint32_t m_picType = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_picType>("picType")};
};

class CFLCUQueryFTPConfigResponse final : public CFLFormResponse<CFLCUQueryFTPConfigResponse, 371> {
 public:
  uint32_t m_picType = 0;
  char m_url[1024] = {};
  char m_username[64] = {};
  char m_userpsw[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_url>("url"),
      CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_userpsw>("userpsw"),
      CFLFieldOf<&Self::m_picType>("picType"),
  };

  ~CFLCUQueryFTPConfigResponse() override {
    orb::DWipe(m_userpsw);
    CFLWipeText(Http());
  }

  // kCFLBadArgument, and nothing built, for an account holding "&", "=",
  // CR or LF.
  int Encode() override {
    if (!CFLCredentialFits(m_username) || !CFLCredentialFits(m_userpsw)) return kCFLBadArgument;
    CFLWipeText(Http());
    return CFLFormResponse::Encode();
  }
};
