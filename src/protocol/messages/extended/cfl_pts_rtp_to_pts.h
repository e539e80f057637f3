// "funPtsRtpToPts" (211): a camera's stream handed from one checkpoint
// server to another. The answer's "result" and "cameraid" are required.
// The class names are the platform's own.
#pragma once

#include "protocol/cfl_message_shape.h"

class CPtsRtpToPtsReq final : public CFLFormRequest<CPtsRtpToPtsReq, 211> {
 public:
  char m_cameraid[64] = {};
  char m_ip[64] = {};
  uint32_t m_port = 0;
  char m_alias[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_ip>("ip"),
      CFLFieldOf<&Self::m_port>("port"),
      CFLFieldOf<&Self::m_alias>("alias"),
  };
};

class CPtsRtpToPtsRes final : public CFLXmlResponse<CPtsRtpToPtsRes, 211> {
 public:
  uint32_t m_result = 0;
  char m_cameraid[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_result>("result", kCFLFieldRequired),
      CFLFieldOf<&Self::m_cameraid>("cameraid", kCFLFieldRequired),
  };
};
