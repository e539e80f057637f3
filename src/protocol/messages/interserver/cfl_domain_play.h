// "startDomainPlayback" (110): a recording's stream from another domain.
#pragma once

#include "protocol/cfl_message_shape.h"

// Asks for a playback by camera and URL; the answer returns a session together with a URL, token
// and protocol of its own, which the caller should read from there and not assume equal to what it
// sent.
class CFLDomainPlayRequest final : public CFLFormRequest<CFLDomainPlayRequest, 110> {
 public:
  uint32_t m_id = 0;
  char m_cameraid[64] = {};
  uint32_t m_devtype = 0;
  char m_url[1024] = {};
  uint32_t m_token = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),   CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_devtype>("devtype"), CFLFieldOf<&Self::m_url>("url"),
      CFLFieldOf<&Self::m_token>("token"),
  };
};

class CFLDomainPlayResponse final : public CFLXmlResponse<CFLDomainPlayResponse, 110> {
 public:
  uint32_t m_session = 0;
  char m_url[1024] = {};
  uint32_t m_token = 0;
  // One byte, so values stop at 255, while m_prot in CFLAddClientRequest has 32 bits.
  uint8_t m_prot = 0;

  // All four are marked required, including the token, which CFLAddClientResponse leaves optional.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Self::m_prot>("prot", kCFLFieldRequired),
  };
};
