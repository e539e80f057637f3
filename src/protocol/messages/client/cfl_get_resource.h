// "GetResource" (316): asks an alarm server for a resource (a picture or a
// recording of an alarm) by URL. The answer's body is read apart.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLGetResourceRequest final : public CFLFormRequest<CFLGetResourceRequest, 316> {
 public:
  // At most 376 characters: the peers give the pair 384 bytes.
  char m_ResURL[377] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_ResURL>("ResURL")};
};

class CFLGetResourceResponse final : public CFLFramingResponse<316> {};
