#include "protocol/messages/client/cfl_cu_alarm_dictionary.h"

#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"

int CFLCUDatetimeTemplateQueryRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  std::string_view value;
  if (FirstValueWhenBodyHolds("id", &value)) m_id = protocol::ParseUnsigned32(value);
  return used;
}
