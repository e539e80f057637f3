// "getTVWallConfigList" (358): the TV walls. The request is written like a
// result-only answer; the answer's body stays raw and the client module
// reads it with DecodeBody.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/cfl_message_shape.h"

struct CFLTVWallInfo {
  uint32_t dbid = 0;
  char name[256] = {};
  char orgCode[64] = {};  // the department's coding
  int32_t stat = 0;
  int32_t right = 0;
};

class CFLCuGetTVWallListRequest final
    : public CFLRoutineRequest<358, &CFLMessageRequest::EncodeResultOnly, &CFLMessageRequest::DecodeResultOnly> {};

class CFLCuGetTVWallListResponse final
    : public CFLRoutineResponse<358, &CFLMessageResponse::EncodePresetBody, &CFLMessage::DecodeFramingOnly> {
 public:
  std::vector<CFLTVWallInfo> m_walls;

  // Appends the "TVWallInfo" entries of the "TVWallList" document in the
  // first length bytes of text: the attributes "dbid", "name" (255
  // characters), "orgCode" (63), "stat" and "right" (signed), all required.
  // 0, also without entries; -1 for a length of 0 or less, another
  // document element, a text that is not XML or an entry lacking an
  // attribute (the entries before it stay).
  int DecodeBody(const char* text, int32_t length);
};
