// "operateRecordTag" (370): adds, changes or removes one recording tag.
// The times travel as signed decimals; the answer's three elements are
// required.
#pragma once

#include "protocol/cfl_message_shape.h"

// One flat form serves adding, changing and removing, told apart by m_operationType. A member
// travels only if kFields lists it, so a new one needs an entry there too.
class CFLCUOperateRecordTagRequest final : public CFLFormRequest<CFLCUOperateRecordTagRequest, 370> {
 public:
  uint32_t m_operationType = 0;
  uint32_t m_id = 0;  // the tag
  char m_cameraid[64] = {};
  uint32_t m_source = 0;
  // Signed and 64 bits wide, as is m_ownerTime, so a negative time keeps its sign.
  int64_t m_time = 0;
  char m_subject[128] = {};
  char m_content[256] = {};
  uint32_t m_owner = 0;
  int64_t m_ownerTime = 0;
  char m_url[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_operationType>("operationType"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_subject>("subject"),
      CFLFieldOf<&Self::m_content>("content"),
      CFLFieldOf<&Self::m_owner>("owner"),
      CFLFieldOf<&Self::m_ownerTime>("ownerTime"),
      CFLFieldOf<&Self::m_url>("url"),
  };
};

// Uses the request's keys "id" and "operationType" again, so a caller can compare both with what
// it sent.
class CFLCUOperateRecordTagResponse final : public CFLXmlResponse<CFLCUOperateRecordTagResponse, 370> {
 public:
  uint32_t m_id = 0;
  uint32_t m_operationType = 0;
  uint32_t m_result = 0;

  // With "result" required, a 0 in m_result after a successful decode came from the server and is
  // not the default.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id", kCFLFieldRequired),
      CFLFieldOf<&Self::m_operationType>("operationType", kCFLFieldRequired),
      CFLFieldOf<&Self::m_result>("result", kCFLFieldRequired),
  };
};
