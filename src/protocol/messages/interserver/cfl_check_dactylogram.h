// "CheckDactylogram" (2001): a fingerprint check. Its two texts have no
// width of their own; together they must fit the body.
#pragma once

#include <string>

#include "protocol/cfl_message_shape.h"

class CFLCheckDactylogramRequest final : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = 2001;
  static constexpr uint32_t kAlsoServes = 2001;

  CFLCheckDactylogramRequest() : CFLMessageRequest(kOperation) {}

  std::string m_envID;
  std::string m_str;

  // Request URI and "envID=..&str=..". 0; kCFLBadArgument for a text
  // holding "&", CR or LF; -1, with nothing built, when the texts do not
  // fit in the body.
  int Encode() override;
  // Framing and a complete body (-1 otherwise); each value is taken whole.
  // The bytes used.
  int Decode(const char* text, int32_t length) override;
};

class CFLCheckDactylogramResponse final : public CFLXmlResponse<CFLCheckDactylogramResponse, 2001> {
 public:
  uint32_t m_state = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_state>("state")};
};
