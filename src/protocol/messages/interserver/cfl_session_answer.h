// The answer that names only a session: root "body" holding "session",
// which is required.
#pragma once

#include "protocol/cfl_message_shape.h"

template <uint32_t Operation>
class CFLSessionOnlyResponse : public CFLXmlResponse<CFLSessionOnlyResponse<Operation>, Operation> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&CFLSessionOnlyResponse::m_session>("session", kCFLFieldRequired)};
};
