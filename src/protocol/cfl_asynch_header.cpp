#include "protocol/cfl_asynch_header.h"

#include "protocol/cfl_number.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/cfl_unit_name_table.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

namespace {

// The pair text of a correlation line; false when the line is not one.
bool PairText(std::string_view line, std::string_view* pairs) {
  if (line.find("CFL_Asynch") == std::string_view::npos) return false;
  const size_t colon = protocol::FindChar(line, ':', 1);
  if (colon == std::string_view::npos) return false;
  *pairs = line.substr(colon + 1);
  return true;
}

uint32_t OperationCode(std::string_view name) {
  const CFLOperationEntry* row = CFLFindOperationByName(name);
  return row != nullptr ? row->code : 0;
}

}  // namespace

bool CFLAsynchHeader::ParseOperation(std::string_view line, uint32_t* operation) {
  std::string_view pairs;
  if (!PairText(line, &pairs)) return false;
  bool found = false;
  protocol::ForEachFormPair(pairs, [&](std::string_view key, std::string_view value) {
    if (key != "operation") return;
    *operation = OperationCode(value);
    found = true;
  });
  return found;
}

bool CFLAsynchHeader::Parse(std::string_view line, CFLAsynchHeader* out) {
  std::string_view pairs;
  if (!PairText(line, &pairs)) return false;
  protocol::ForEachFormPair(pairs, [out](std::string_view key, std::string_view value) {
    if (key == "unit") {
      out->unit = CFLUnitByName(value);
      out->present |= kHasUnit;
    } else if (key == "session") {
      out->session = protocol::ParseUnsigned32(value);
      out->present |= kHasSession;
    } else if (key == "sequence") {
      out->sequence = protocol::ParseUnsigned32(value);
      out->present |= kHasSequence;
    } else if (key == "id") {
      out->id = protocol::ParseUnsigned32(value);
      out->present |= kHasId;
    } else if (key == "operation") {
      out->operation = OperationCode(value);
      out->present |= kHasOperation;
    }
  });
  return true;
}

void CFLAsynchHeader::Write(protocol::HTTPTextWriter& out, std::string_view operationName, uint32_t session,
                            uint32_t sequence, std::string_view unitName, uint32_t id) {
  out.Append("CFL_Asynch:operation=").Append(operationName);
  out.Append("&session=").AppendUnsigned(session);
  out.Append("&sequence=").AppendUnsigned(sequence);
  out.Append("&unit=").Append(unitName);
  out.Append("&id=").AppendUnsigned(id).Append("\r\n");
}
