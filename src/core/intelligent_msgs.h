// Bodies of the video-analysis commands (502 to 506).
#pragma once

#include <cstdint>
#include <vector>

#include "core/data_block.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// Base of the commands that the server manager passes to the device server
// of the camera's device.
class IntelligentBaseMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  char m_serverId[32] = {};  // written by the server manager
};

class GetIvsRuleMsg : public IntelligentBaseMsg {
 public:
  int32_t m_value = -1;  // no module reads it
  DataBlock m_rule;      // out: the rule document
};

class QueryPersonCountMsg : public IntelligentBaseMsg {
 public:
  int32_t m_startTime = 0;
  int32_t m_endTime = 0;
  int32_t m_granularity = 0;
  int32_t m_count = 0;         // out
  int32_t m_querySession = 0;  // out
};

// One record of a person-count page.
struct PersonCountInfo {
  int32_t m_channel = -1;
  char m_ruleName[32] = {};
  int32_t m_startTime = 0;
  int32_t m_endTime = 0;
  int32_t m_enteredSubTotal = 0;
  int32_t m_exitedSubTotal = 0;
  int32_t m_avgInside = 0;
  int32_t m_maxInside = 0;
};

class QueryPersonCountByPageMsg : public IntelligentBaseMsg {
 public:
  int32_t m_querySession = 0;
  int32_t m_beginNum = 0;
  int32_t m_count = 0;
  std::vector<PersonCountInfo> m_records;  // out
};

class StopQueryPersonCountMsg : public IntelligentBaseMsg {
 public:
  int32_t m_querySession = 0;
};

class IntelligentManualTrackMsg : public IntelligentBaseMsg {
 public:
  int32_t m_object = -1;
  int32_t m_left = 0;
  int32_t m_top = 0;
  int32_t m_right = 0;
  int32_t m_bottom = 0;
};

}  // namespace Qovra
