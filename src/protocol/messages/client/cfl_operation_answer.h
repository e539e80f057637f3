// The answer of the camera operations: "clientname" and "level" of the
// user who holds the camera, and a required "useless". Several operations
// answer with it; each names its code, and the reader it uses.
#pragma once

#include "protocol/cfl_message_shape.h"

template <uint32_t Operation, uint32_t AlsoServes = Operation, auto DecodeRoutine = &CFLFieldCodec::DecodeXml>
class CFLOperationAnswer
    : public CFLXmlResponse<CFLOperationAnswer<Operation, AlsoServes, DecodeRoutine>, Operation, AlsoServes,
                            DecodeRoutine> {
  using Self = CFLOperationAnswer;

 public:
  char m_clientname[64] = {};
  uint8_t m_level = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientname>("clientname"),
      CFLFieldOf<&Self::m_level>("level"),
      CFLUselessField(kCFLFieldRequired),
  };
};
