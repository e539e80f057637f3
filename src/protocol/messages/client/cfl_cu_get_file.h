// "cuGetFile" (44): a file from the management server, by type and user id
// or by name. The answer's body is the file itself; it travels raw.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetFileRequest final : public CFLFormRequest<CFLCUGetFileRequest, 44> {
 public:
  uint32_t m_id = 0;  // the user id, or 0 when the file goes by name
  uint32_t m_type = 0;
  char m_filename[256] = {};
  uint32_t m_compresstype = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_compresstype>("compresstype"),
      CFLFieldOf<&Self::m_filename>("filename"),
  };
};

class CFLCUGetFileResponse final : public CFLFramingResponse<44> {};
