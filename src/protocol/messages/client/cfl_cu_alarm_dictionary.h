// The platform's alarm dictionary: its alarm types ("alarmTypeQuery", 168)
// and date-time templates ("datetimeTempQuery", 169). The answers are
// large messages listing their records under "ATList" and "DTTList".
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_large_message.h"
#include "protocol/messages/client/cfl_record_list.h"

// The body is the single "useless" pair.
class CFLCUAlarmTypeQueryRequest final
    : public CFLRoutineRequest<168, &CFLMessageRequest::EncodeUselessOnly, &CFLMessageRequest::DecodeUselessOnly> {};

struct CFLAlarmType {
  int32_t m_ATId = 0;
  char m_ATName[64] = {};
  char m_DeviceType[128] = {};
  int32_t m_ATCategory = 0;
  char m_BaseTypes[128] = {};
  char m_RemarkInfo[256] = {};
  int32_t m_ATSys = 0;

  static constexpr CFLItem kItems[] = {
      CFLItemOf<&CFLAlarmType::m_ATId>("ATId"),
      CFLItemOf<&CFLAlarmType::m_ATName>("ATName"),
      CFLItemOf<&CFLAlarmType::m_DeviceType>("DeviceType"),
      CFLItemOf<&CFLAlarmType::m_ATCategory>("ATCategory"),
      CFLItemOf<&CFLAlarmType::m_BaseTypes>("BaseTypes"),
      CFLItemOf<&CFLAlarmType::m_RemarkInfo>("RemarkInfo"),
      CFLItemOf<&CFLAlarmType::m_ATSys>("ATSys"),
  };
};

class CFLCUAlarmTypeQueryResponse final : public CFLLargeResponse<168> {
 public:
  std::vector<CFLAlarmType> m_typeList;

  int EncodeParams(XmlStream& stream) override {
    CFLRecordItems::WriteList(stream, "ATList", "AlarmType", m_typeList, CFLAlarmType::kItems);
    return 0;
  }
  int DecodeParams(XmlStream& stream) override {
    CFLRecordItems::ReadList(stream, "ATList", "AlarmType", &m_typeList, CFLAlarmType::kItems);
    return 0;
  }
};

// The template id travels as "id". A received body that mentions "id"
// anywhere gives its first value, whatever its key: the peers send the
// single pair.
class CFLCUDatetimeTemplateQueryRequest final : public CFLFormRequest<CFLCUDatetimeTemplateQueryRequest, 169> {
 public:
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};

  int Decode(const char* text, int32_t length) override;
};

struct CFLDatetimeTemplate {
  int32_t m_DTIId = 0;
  char m_DTIName[64] = {};
  char m_DTIRemark[256] = {};
  char m_DTIFlag[512] = {};

  static constexpr CFLItem kItems[] = {
      CFLItemOf<&CFLDatetimeTemplate::m_DTIId>("DTIId"),
      CFLItemOf<&CFLDatetimeTemplate::m_DTIName>("DTIName"),
      CFLItemOf<&CFLDatetimeTemplate::m_DTIRemark>("DTIRemark"),
      CFLItemOf<&CFLDatetimeTemplate::m_DTIFlag>("DTIFlag"),
  };
};

class CFLCUDatetimeTemplateQueryResponse final : public CFLLargeResponse<169> {
 public:
  std::vector<CFLDatetimeTemplate> m_templateList;

  int EncodeParams(XmlStream& stream) override {
    CFLRecordItems::WriteList(stream, "DTTList", "DTT", m_templateList, CFLDatetimeTemplate::kItems);
    return 0;
  }
  int DecodeParams(XmlStream& stream) override {
    CFLRecordItems::ReadList(stream, "DTTList", "DTT", &m_templateList, CFLDatetimeTemplate::kItems);
    return 0;
  }
};
