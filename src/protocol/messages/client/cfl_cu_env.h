// Environment data of the power-environment server: a device's report
// ("cuEnvReport", 132) and the query of its entries ("cuEnvQuery", 133),
// whose answer is a large message listing them under "EnvList".
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_large_message.h"
#include "protocol/messages/client/cfl_record_list.h"

// Carries environment data in two ways: a report sends one device's data as a form, and a query
// asks for a device's entries over a time span. The query's answer holds any number of entries in
// a vector, written and read through one item table. The report is answered by a bare result.
class CFLCUEnvReportRequest final : public CFLFormRequest<CFLCUEnvReportRequest, 132> {
 public:
  char m_id[64] = {};
  uint32_t m_devtype = 0;
  uint32_t m_subType = 0;
  uint32_t m_dataType = 0;
  // Set by the sender; nothing here derives it from m_message or compares the two.
  uint32_t m_length = 0;
  char m_message[1024] = {};
  int64_t m_time = 0;

  // "time" travels ahead of "message", although the members are declared the other way round.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),         CFLFieldOf<&Self::m_devtype>("devtype"),
      CFLFieldOf<&Self::m_subType>("subType"), CFLFieldOf<&Self::m_dataType>("dataType"),
      CFLFieldOf<&Self::m_length>("length"), CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_message>("message"),
  };
};

class CFLCUEnvReportResponse final : public CFLStrictResultResponse<132> {};

class CFLCUEnvQueryRequest final : public CFLFormRequest<CFLCUEnvQueryRequest, 133> {
 public:
  uint32_t m_userId = 0;
  char m_id[64] = {};  // the device
  uint32_t m_devtype = 0;
  uint32_t m_subType = 0;
  uint32_t m_startTime = 0;
  uint32_t m_endtime = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_userId>("userId"),   CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_devtype>("devtype"), CFLFieldOf<&Self::m_subType>("subType"),
      CFLFieldOf<&Self::m_startTime>("startTime"), CFLFieldOf<&Self::m_endtime>("endtime"),
  };
};

// One environment entry.
struct CFLEnvInfo {
  int32_t m_dataType = 0;
  // Kept as its own item next to the data; neither is computed from the other here.
  int32_t m_dataLen = 0;
  char m_data[1024] = {};

  static constexpr CFLItem kItems[] = {
      CFLItemOf<&CFLEnvInfo::m_dataType>("DataType"),
      CFLItemOf<&CFLEnvInfo::m_dataLen>("DataLen"),
      CFLItemOf<&CFLEnvInfo::m_data>("Data"),
  };
};

class CFLCUEnvQueryResponse final : public CFLLargeResponse<133> {
 public:
  std::vector<CFLEnvInfo> m_envList;

  // Writes one "EnvInfo" element per entry under "EnvList".
  int EncodeParams(XmlStream& stream) override {
    CFLRecordItems::WriteList(stream, "EnvList", "EnvInfo", m_envList, CFLEnvInfo::kItems);
    return 0;
  }
  // Has to use the same two names and the same table as EncodeParams, so that a written list reads
  // back.
  int DecodeParams(XmlStream& stream) override {
    CFLRecordItems::ReadList(stream, "EnvList", "EnvInfo", &m_envList, CFLEnvInfo::kItems);
    return 0;
  }
};
