#include "protocol/cfl_asynch_header.h"

#include "protocol/cfl_number.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/cfl_unit_name_table.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

bool CFLAsynchHeader::Parse(std::string_view line, CFLAsynchHeader* out) {
  if (line.find("CFL_Asynch") == std::string_view::npos) return false;
  const size_t colon = line.find(':', 1);
  if (line.empty() || colon == std::string_view::npos) return false;
  protocol::ForEachFormPair(line.substr(colon + 1), [out](std::string_view key, std::string_view value) {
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
      const CFLOperationEntry* row = CFLFindOperationByName(value);
      out->operation = row != nullptr ? row->code : 0;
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
