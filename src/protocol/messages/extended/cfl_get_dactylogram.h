// "GetDactylogram" (2000): a fingerprint record as one text. Both sides
// keep their texts whole: only the body's size bounds them, and a form or
// document that does not fit is refused. The answer holds only "str";
// while its body below 8192 bytes is still arriving it decodes with -2.
#pragma once

#include <string>

#include "protocol/cfl_message_shape.h"

class CFLGetDactylogramRequest final : public CFLFormRequest<CFLGetDactylogramRequest, 2000> {
 public:
  std::string m_rid;
  std::string m_did;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_rid>("rid"),
      CFLFieldOf<&Self::m_did>("did"),
  };
};

class CFLGetDactylogramResponse final : public CFLXmlResponse<CFLGetDactylogramResponse, 2000> {
 public:
  std::string m_str;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_str>("str")};

  // Framing (-1; -2 while a body below 8192 bytes is short), then the
  // document: -1 when it is not XML or has no "body"; a missing "str"
  // leaves the text. The bytes used.
  int Decode(const char* text, int32_t length) override;
};
