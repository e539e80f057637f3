// "cuChangePassword" (46): a client unit changes its login password. The
// new password travels before the old one. Both are refused when they hold
// a character the form cannot carry, and wiped with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLCUChangePasswordRequest final : public CFLFormRequest<CFLCUChangePasswordRequest, 46> {
 public:
  uint32_t m_unitId = 0;
  char m_oldpassword[64] = {};
  char m_newpassword[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_unitId>("unitId"),
      CFLFieldOf<&Self::m_newpassword>("newpassword"),
      CFLFieldOf<&Self::m_oldpassword>("oldpassword"),
  };

  ~CFLCUChangePasswordRequest() override {
    orb::DWipe(m_oldpassword);
    orb::DWipe(m_newpassword);
    CFLWipeText(Http());
  }

  // kCFLBadArgument, and nothing built, for a password holding "&", "=",
  // CR or LF.
  int Encode() override {
    if (!CFLCredentialFits(m_oldpassword) || !CFLCredentialFits(m_newpassword)) return kCFLBadArgument;
    // What an earlier encode wrote, since the wipe covers the last one only.
    CFLWipeText(Http());
    return CFLFormRequest::Encode();
  }
};

class CFLCUChangePasswordResponse final : public CFLLenientResultResponse<46> {};
