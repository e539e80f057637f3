// "ReportAlarm" (313): an alarm that an alarm server pushes to the client.
// The message is read by its framing; the client module reads the body
// with DecodeBody. The body is 16 pairs: the first 15 each end at "&", the
// 16th runs to the end of the body (it may hold "&"). "data" and "picData"
// carry Base64 bytes, decoded only when "count" and "picDataLen" are not 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/cfl_message_shape.h"

class CFLReportAlarmRequest final : public CFLFramingRequest<313> {
 public:
  static constexpr int kPairCount = 16;

  std::string m_AlarmID;
  std::string m_DeviceID;
  std::string m_DeviceName;
  uint32_t m_Channel = 0;
  std::string m_ChannelName;
  std::string m_Coding;
  uint32_t m_Type = 0;
  uint32_t m_Status = 0;
  int64_t m_Time = 0;
  uint32_t m_DeviceType = 0;
  uint32_t m_AlarmLevel = 0;
  std::string m_Message;
  std::vector<uint8_t> m_alarmData;  // decoded from "data"
  std::vector<uint8_t> m_picture;    // decoded from "picData"
  std::string m_bodyText;            // the body as received

  // Reads the length bytes at body (no NUL needed; the caller passes the
  // bytes it holds, never more). Keys are trimmed and matched exactly,
  // values taken unchanged; unknown keys and pairs without "=" are skipped,
  // a repeated key keeps the later value. 0; -1 for a null body, fewer than
  // 16 pairs, or an empty pair among the first 15 (the fields read before
  // keep their new values).
  int DecodeBody(const char* body, uint32_t length);
};

class CFLReportAlarmResponse final : public CFLAwaitingResultResponse<313> {};
