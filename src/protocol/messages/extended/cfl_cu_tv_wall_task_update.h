// "updatetvwalltask" (376): renames or re-describes a TV-wall task.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUTVWallTaskUpdateRequest final : public CFLFormRequest<CFLCUTVWallTaskUpdateRequest, 376> {
 public:
  uint32_t m_taskId = 0;
  uint32_t m_tvwallId = 0;
  char m_name[256] = {};
  char m_desc[512] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_taskId>("taskId"),
      CFLFieldOf<&Self::m_tvwallId>("tvwallId"),
      CFLFieldOf<&Self::m_name>("name"),
      CFLFieldOf<&Self::m_desc>("desc"),
  };
};

class CFLCUTVWallTaskUpdateResponse final : public CFLStrictResultResponse<376> {};
