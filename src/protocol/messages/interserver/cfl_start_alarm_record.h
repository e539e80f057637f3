// "StartAlarmRecord" (172): recordings an alarm triggers, as a large
// message whose parameters are a "RecList" of "RecInfo" entries and the
// alarm in "Msg". An empty list travels as an empty "RecList" and reads
// back as one.
#pragma once

#include <string>
#include <vector>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_large_message.h"

struct AlarmRecInfo {
  int32_t PlanId = 0;
  int32_t PreRecord = 0;
  int32_t RecTime = 0;
  char Device[64] = {};
  int32_t Channel = 0;
  int32_t Stream = 0;
  uint32_t StreamId = 0;
};

class CFLFUNStartAlarmRecordRequest final : public CFLLargeRequest<172> {
 public:
  std::vector<AlarmRecInfo> m_recList;
  char m_Detail[256] = {};
  std::string m_DeviceID;
  uint32_t m_Channel = 0;
  uint32_t m_Type = 0;
  uint32_t m_Status = 0;
  int64_t m_Time = 0;
  uint32_t m_DeviceType = 0;
  uint32_t m_AlarmLevel = 0;
  std::string m_Message;

  int EncodeParams(XmlStream& stream) override;
  // Entries are appended to the list; those read before a missing item
  // stay.
  int DecodeParams(XmlStream& stream) override;
};

class CFLFUNStartAlarmRecordResponse final : public CFLStrictResultResponse<172> {};
