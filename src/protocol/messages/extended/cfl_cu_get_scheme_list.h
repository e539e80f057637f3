// "cuGetSchemeList" (1032): the alarm schemes the management server keeps.
// The request is written like a result-only answer; the answer's body stays
// raw and the client module reads it with DecodeBody.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/cfl_message_shape.h"

struct CFLSchemeInfo {
  uint32_t dbid = 0;
  char schemename[256] = {};
  uint32_t templateid = 0;
  char desc[512] = {};
  int32_t status = 0;
};

class CFLCuGetSchemeListRequest final
    : public CFLRoutineRequest<1032, &CFLMessageRequest::EncodeResultOnly, &CFLMessageRequest::DecodeResultOnly> {};

class CFLCuGetSchemeListResponse final
    : public CFLRoutineResponse<1032, &CFLMessageResponse::EncodePresetBody, &CFLMessage::DecodeFramingOnly> {
 public:
  std::vector<CFLSchemeInfo> m_schemes;

  // Appends the "SchemeList" entries of the "Scheme" document in the first
  // length bytes of text: the attributes "dbid", "schemename" (255
  // characters), "templateid", "desc" (511), "status" (signed), all
  // required. 0, also without entries; -1 for another document element, a
  // text that is not XML or an entry lacking an attribute (the entries
  // before it stay).
  int DecodeBody(const char* text, int32_t length);
};
