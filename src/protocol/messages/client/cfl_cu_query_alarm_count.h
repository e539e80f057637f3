// "cuQueryAlarmCount" (171): how many stored alarms match a query, and
// under which plans. The request's last pair keeps its "&"; the answer is
// the document <result count="N"> holding one <plan name="..."/> per plan.
#pragma once

#include <string>
#include <vector>

#include "protocol/cfl_message_shape.h"

class CFLCUQueryAlarmCountRequest final : public CFLFormRequest<CFLCUQueryAlarmCountRequest, 171> {
 public:
  // The last pair ("planname") keeps its "&".
  static constexpr bool kEndsWithAmpersand = true;
  uint32_t m_userId = 0;
  char m_devid[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_startTime = 0;
  uint32_t m_endtime = 0;
  uint32_t m_alarmLevel = 0;
  uint32_t m_source = 0;
  uint32_t m_alarmtype = 0;
  uint32_t m_devtype = 0;
  uint32_t m_type = 0;
  char m_planname[512] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_userId>("userId"),
      CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_startTime>("startTime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_alarmLevel>("alarmLevel"),
      CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_alarmtype>("alarmtype"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_planname>("planname"),
  };
};

class CFLCUQueryAlarmCountResponse final : public CFLFramingResponse<171> {
 public:
  int32_t m_count = -1;
  std::vector<std::string> m_plans;

  // 0, or -1 when the document cannot be built or does not fit the body
  // (nothing cut is sent).
  int Encode() override;
  // -1 for a bad message, a body shorter than its Content-Length, one that
  // is not XML, lacks "result" or its "count", or holds a "plan" without
  // "name" (what was read before stays). The bytes used.
  int Decode(const char* text, int32_t length) override;
};
