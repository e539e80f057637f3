// "querytvwalltasklist" (372): the tasks of a TV wall. The answer's body
// stays raw and the client module reads it with DecodeBody.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/cfl_message_shape.h"

struct CFLTVWallTaskInfo {
  uint32_t id = 0;
  std::string name;
  std::string des;
};

class CFLCUQueryTVWallTaskListRequest final : public CFLFormRequest<CFLCUQueryTVWallTaskListRequest, 372> {
 public:
  uint32_t m_tvwallId = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_tvwallId>("tvwallId")};
};

class CFLCUQueryTVWallTaskListResponse final
    : public CFLRoutineResponse<372, &CFLMessageResponse::EncodePresetBody, &CFLMessage::DecodeFramingOnly> {
 public:
  std::vector<CFLTVWallTaskInfo> m_tasks;

  // Appends the top-level "Task" elements of the first length bytes of
  // text (the body has no enclosing root): the attributes "id", "name" and
  // "des", whole, all required. 0, also without a top-level "Task"; -1 for
  // an empty text, one that is not XML or a task lacking an attribute (the
  // tasks before it stay).
  int DecodeBody(const char* text, int32_t length);
};
