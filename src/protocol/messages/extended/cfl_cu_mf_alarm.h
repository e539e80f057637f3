// "cuMfAlarm" (218): a further checkpoint alarm form. Its 8-bit fields
// keep the low 8 bits of what is read.
#pragma once

#include "protocol/cfl_message_shape.h"

// The alarm travels as eleven form pairs in the order of kFields, which is not the order of the
// members. Moving a member changes nothing on the wire; moving a table entry does.
class CFLCUMfAlarmRequest final : public CFLFormRequest<CFLCUMfAlarmRequest, 218> {
 public:
  // One byte wide: a channel of 300 in the text is kept as 44 (300 - 256).
  uint8_t m_channelno = 0;
  char m_id[64] = {};
  uint8_t m_type = 0;
  uint8_t m_status = 0;
  uint32_t m_mfAlarmMsg1 = 0;
  uint32_t m_mfAlarmMsg2 = 0;
  uint32_t m_alarmLevel = 0;
  uint32_t m_alarmTime = 0;
  uint32_t m_devtype = 0;
  uint8_t m_omtype = 0;
  // The text sits inside the object, so each request takes over 4 KB wherever it is created.
  char m_message[4096] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_status>("status"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_alarmLevel>("alarmLevel"),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
      CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_mfAlarmMsg1>("mfAlarmMsg1"),
      CFLFieldOf<&Self::m_mfAlarmMsg2>("mfAlarmMsg2"),
      CFLFieldOf<&Self::m_omtype>("omtype"),
      CFLFieldOf<&Self::m_message>("message"),
  };
};

class CFLCUMfAlarmResponse final : public CFLStrictResultResponse<218> {};
