// "cuUploadMonitorPlay" (49): only the framing and the correlation header
// travel; the fields are carried for whoever fills them.
#pragma once

#include <memory>

#include "protocol/cfl_message_shape.h"

class CFLCUUploadMonitorRequest final : public CFLFramingRequest<49> {
 public:
  uint32_t m_number = 0;
  uint32_t m_firstLength = 0;
  std::unique_ptr<uint8_t[]> m_first;
  std::unique_ptr<uint8_t[]> m_second;
  uint32_t m_secondLength = 0;
};

class CFLCUUploadMonitorResponse final : public CFLLenientResultResponse<49> {};
