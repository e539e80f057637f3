// "funRecordFileNotify" (111): a storage server reports a finished record
// file. "AlarmID" repeats once per alarm of the file, just before the
// closing "alarmTime":
//   ...&fileLength=N&AlarmID=A1&AlarmID=A2&alarmTime=T
#pragma once

#include <string>
#include <vector>

#include "protocol/cfl_message_shape.h"

class CFLFunRecordFileNotifyRequest final : public CFLFormRequest<CFLFunRecordFileNotifyRequest, 111> {
 public:
  // Characters of an alarm id that travel.
  static constexpr size_t kAlarmIdMax = 63;

  uint32_t m_isPreSSRecord = 0;
  int64_t m_recordDBID = 0;
  uint64_t m_planId = 0;
  char m_cameraid[64] = {};
  uint32_t m_rectype = 0;
  uint32_t m_recmode = 0;
  int64_t m_begintime = 0;
  int64_t m_endtime = 0;
  uint32_t m_handle = 0;
  char m_filename[256] = {};
  uint32_t m_ssId = 0;
  char m_diskid[32] = {};
  uint32_t m_fileLength = 0;
  int64_t m_alarmTime = 0;
  std::vector<std::string> m_AlarmID;

  // The pairs before the alarm ids.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_isPreSSRecord>("isPreSSRecord"),
      CFLFieldOf<&Self::m_recordDBID>("recordDBID"),
      CFLFieldOf<&Self::m_planId>("planId"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_rectype>("rectype"),
      CFLFieldOf<&Self::m_recmode>("recmode"),
      CFLTimeFieldOf<&Self::m_begintime>("begintime"),
      CFLTimeFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_handle>("handle"),
      CFLFieldOf<&Self::m_filename>("filename"),
      CFLFieldOf<&Self::m_ssId>("ssId"),
      CFLFieldOf<&Self::m_diskid>("diskid"),
      CFLFieldOf<&Self::m_fileLength>("fileLength"),
  };
  static constexpr CFLField kLastField[] = {CFLTimeFieldOf<&Self::m_alarmTime>("alarmTime")};

  // The pairs, each alarm id cut to 63 characters, then "alarmTime". 0;
  // kCFLBadArgument for a text holding "&", CR or LF; -1 when it does not
  // fit.
  int Encode() override;
  // The pairs in any order; the alarm ids in body order, empty ones
  // skipped, replacing the list. The bytes used, or -1.
  int Decode(const char* text, int32_t length) override;
};

class CFLFunRecordFileNotifyResponse final : public CFLXmlResponse<CFLFunRecordFileNotifyResponse, 111> {
 public:
  uint32_t m_isPreSSRecord = 0;
  int64_t m_recordDBID = 0;
  uint32_t m_dbId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_isPreSSRecord>("isPreSSRecord", kCFLFieldRequired),
      CFLFieldOf<&Self::m_dbId>("dbId"),
      CFLFieldOf<&Self::m_recordDBID>("recordDBID", kCFLFieldRequired),
      CFLUselessField(kCFLFieldRequired),
  };
};
