// "cuQueryAlarm" (109): stored alarms from an alarm server, a page at a
// time ("firstNo", "count"). The answer's body is a whole number of fixed
// 4520-byte alarm records laid end to end (Records reads them).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "protocol/cfl_message_shape.h"

class CFLCUQueryAlarmRequest final : public CFLFormRequest<CFLCUQueryAlarmRequest, 109> {
 public:
  uint32_t m_userId = 0;
  char m_devid[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_startTime = 0;
  uint32_t m_endtime = 0;
  uint32_t m_alarmLevel = 0;
  uint32_t m_source = 0;
  uint32_t m_type = 0;
  uint32_t m_devtype = 0;
  uint32_t m_firstNo = 0;
  uint32_t m_count = 0;
  char m_planname[512] = {};  // travels empty too

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_userId>("userId"),       CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_channelno>("channelno"), CFLFieldOf<&Self::m_startTime>("startTime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),     CFLFieldOf<&Self::m_alarmLevel>("alarmLevel"),
      CFLFieldOf<&Self::m_source>("source"),       CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_type>("type"),           CFLFieldOf<&Self::m_planname>("planname"),
      CFLFieldOf<&Self::m_firstNo>("firstNo"),     CFLFieldOf<&Self::m_count>("count"),
  };
};

class CFLCUQueryAlarmResponse final : public CFLFramingResponse<109> {
 public:
  static constexpr size_t kRecordSize = 4520;
  // The texts of a record (offset, bytes). The server does not promise a
  // NUL in them; Records puts one in each text's last byte.
  struct TextSpan {
    size_t offset;
    size_t size;
  };
  static constexpr TextSpan kRecordTexts[] = {{8, 64}, {96, 4096}, {4192, 256}, {4456, 64}};

  // The whole records of a body (a remainder is ignored), copied byte for
  // byte into the caller's record type, which must be the 4520-byte wire
  // layout.
  template <class Record>
  static std::vector<Record> Records(std::string_view body) {
    static_assert(sizeof(Record) == kRecordSize && std::is_trivially_copyable<Record>::value,
                  "an alarm record is the 4520-byte wire layout");
    std::vector<Record> records(body.size() / kRecordSize);
    for (size_t i = 0; i < records.size(); ++i) {
      unsigned char* bytes = reinterpret_cast<unsigned char*>(&records[i]);
      std::memcpy(bytes, body.data() + i * kRecordSize, kRecordSize);
      for (const TextSpan& text : kRecordTexts) bytes[text.offset + text.size - 1] = 0;
    }
    return records;
  }
};
