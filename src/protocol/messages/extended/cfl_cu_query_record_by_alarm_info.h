// "queryRecordByAlarmInfo" (359): the recordings that belong to an alarm.
// The answer's body is raw: whole 240-byte record descriptions, the same
// records as the "cuQueryRecord" answer carries; a shorter rest is not a
// record.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/cfl_message_shape.h"

class CFLCUQueryRecordByAlarmInfoRequest final : public CFLFormRequest<CFLCUQueryRecordByAlarmInfoRequest, 359> {
 public:
  char m_AlarmID[64] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_AlarmID>("AlarmID")};
};

class CFLCUQueryRecordByAlarmInfoResponse final : public CFLFramingResponse<359> {
 public:
  static constexpr size_t kRecordSize = 240;

  // The number of whole records in a body of the bytes received (the
  // message's body, or the gathered large body), NULs and all.
  static size_t RecordCount(std::string_view body) { return body.size() / kRecordSize; }
  // Record index of such a body (index below RecordCount).
  static std::string_view Record(std::string_view body, size_t index) {
    return body.substr(index * kRecordSize, kRecordSize);
  }
};
