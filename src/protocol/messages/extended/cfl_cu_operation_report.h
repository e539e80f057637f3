// "cuOperationReport" (1026): an operation a user performed, for the
// server's record.
#pragma once

#include "protocol/cfl_message_shape.h"

// A report is a flat record of eight pairs, user first and free text last, sent in member order;
// the answer has only a result.
class CFLCUOperationReportRequest final : public CFLFormRequest<CFLCUOperationReportRequest, 1026> {
 public:
  uint32_t m_userId = 0;
  char m_username[64] = {};
  char m_ip[64] = {};
  // Unsigned 32 bits, as is m_optime: a 64-bit time assigned here loses its upper half.
  uint32_t m_logintime = 0;
  uint32_t m_optime = 0;
  uint32_t m_optype = 0;
  uint32_t m_opvalue = 0;
  // Holds 1023 characters and the NUL.
  char m_message[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_userId>("userId"),   CFLFieldOf<&Self::m_username>("username"),
      CFLFieldOf<&Self::m_ip>("ip"),           CFLFieldOf<&Self::m_logintime>("logintime"),
      CFLFieldOf<&Self::m_optime>("optime"),   CFLFieldOf<&Self::m_optype>("optype"),
      CFLFieldOf<&Self::m_opvalue>("opvalue"), CFLFieldOf<&Self::m_message>("message"),
  };
};

class CFLCUOperationReportResponse final : public CFLStrictResultResponse<1026> {};
