// "funDecoderPrint" (150): a print order to a decoder.
#pragma once

#include "protocol/cfl_message_shape.h"

// Sends a device id and a time to a decoder as a form, and expects only a result in return.
class CFLDecoderPrintRequest final : public CFLFormRequest<CFLDecoderPrintRequest, 150> {
 public:
  char m_id[64] = {};
  uint32_t m_time = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_id>("id"),
  };
};

class CFLDecoderPrintResponse final : public CFLStrictResultResponse<150> {};
