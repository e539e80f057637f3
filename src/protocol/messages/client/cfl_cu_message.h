// "cuFunMessage" (47): a function message that the management server pushes
// to the client unit. "code" travels as the unsigned decimal of its
// sign-extended 32 bits (-1 as 4294967295) and reads back through its low
// 16 bits; "msg2" travels before "msg1". A body that would pass 8192 bytes
// is not built (-1).
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUMessageRequest final : public CFLFormRequest<CFLCUMessageRequest, 47> {
 public:
  int16_t m_code = 0;
  uint8_t m_fromtype = 0;
  uint8_t m_totype = 0;
  uint64_t m_param1 = 0;
  uint64_t m_param2 = 0;
  char m_msg1[3072] = {};
  char m_msg2[3072] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_code>("code"),     CFLFieldOf<&Self::m_fromtype>("fromtype"),
      CFLFieldOf<&Self::m_totype>("totype"), CFLFieldOf<&Self::m_param1>("param1"),
      CFLFieldOf<&Self::m_param2>("param2"), CFLFieldOf<&Self::m_msg2>("msg2"),
      CFLFieldOf<&Self::m_msg1>("msg1"),
  };
};

class CFLCUMessageResponse final : public CFLLenientResultResponse<47> {};
