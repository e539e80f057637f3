// "deleteDvr" (55): removes a recorder.
#pragma once

#include "protocol/cfl_message_shape.h"

// Names one recorder by number and gets back only a result.
class CFLDeleteDvrRequest final : public CFLFormRequest<CFLDeleteDvrRequest, 55> {
 public:
  // A number here, while CFLAddDvrRequest::m_id is a text.
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLDeleteDvrResponse final : public CFLLenientResultResponse<55> {};
