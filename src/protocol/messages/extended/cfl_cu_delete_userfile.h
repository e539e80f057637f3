// "deletuserfile" (375): removes a file of a TV-wall task. The answer's
// "result" is optional.
#pragma once

#include "protocol/cfl_message_shape.h"

// A name, a wall id and a task id make up the request, written in the order of kFields, and the
// answer is a single number. m_filename holds at most 255 characters and its NUL.
class CFLCUDeleteUserfileRequest final : public CFLFormRequest<CFLCUDeleteUserfileRequest, 375> {
 public:
  char m_filename[256] = {};
  uint32_t m_tvwallId = 0;
  uint32_t m_taskId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_filename>("filename"),
      CFLFieldOf<&Self::m_tvwallId>("tvwallId"),
      CFLFieldOf<&Self::m_taskId>("taskId"),
  };
};

class CFLCUDeleteUserfileResponse final : public CFLXmlResponse<CFLCUDeleteUserfileResponse, 375> {
 public:
  // Starts at 0, so in a fresh object an answer without the element looks the same as one that
  // says 0.
  uint32_t m_result = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_result>("result")};
};
