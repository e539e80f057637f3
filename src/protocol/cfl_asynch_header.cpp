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

// A cursor over the line as the encoder writes it. Each step either takes
// the expected text or fails, and the caller then reads the line by the
// general rules instead; where a step succeeds it reads what those rules
// would read.
class WrittenForm {
 public:
  explicit WrittenForm(std::string_view text) : m_text(text) {}

  // The literal's length is known where it is called, so the compare is a
  // few word loads, not a library call.
  template <size_t N>
  bool Literal(const char (&expected)[N]) {
    if (!protocol::StartsWithLiteral(m_text.substr(m_at), expected)) return false;
    m_at += N - 1;
    return true;
  }
  // A name up to the next "&" (or the end), trimmed. A NUL, which the
  // encoder never writes, fails the step.
  bool Name(std::string_view* out) {
    const size_t start = m_at;
    while (m_at < m_text.size() && m_text[m_at] != '&') {
      if (m_text[m_at] == '\0') return false;
      ++m_at;
    }
    *out = protocol::TrimBlanks(m_text.substr(start, m_at - start));
    return true;
  }
  // 1 to 9 plain digits ending at the next "&" or the end: the value that
  // the general conversion gives for them.
  bool Digits(uint32_t* out) {
    const size_t start = m_at;
    uint32_t value = 0;
    while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
      value = value * 10 + static_cast<uint32_t>(m_text[m_at] - '0');
      ++m_at;
    }
    const size_t n = m_at - start;
    if (n == 0 || n > 9 || (m_at < m_text.size() && m_text[m_at] != '&')) return false;
    *out = value;
    return true;
  }
  bool AtEnd() const { return m_at == m_text.size(); }

 private:
  std::string_view m_text;
  size_t m_at = 0;
};

}  // namespace

bool CFLAsynchHeader::ParseWritten(std::string_view line, CFLAsynchHeader* out) {
  WrittenForm form(line);
  std::string_view operation;
  std::string_view unit;
  uint32_t session = 0;
  uint32_t sequence = 0;
  uint32_t id = 0;
  if (!(form.Literal("CFL_Asynch:operation=") && form.Name(&operation) && form.Literal("&session=") &&
        form.Digits(&session) && form.Literal("&sequence=") && form.Digits(&sequence) && form.Literal("&unit=") &&
        form.Name(&unit) && form.Literal("&id=") && form.Digits(&id) && form.AtEnd())) {
    return false;
  }
  out->operation = OperationCode(operation);
  out->session = session;
  out->sequence = sequence;
  out->unit = CFLUnitByName(unit);
  out->id = id;
  out->present = CFLAsynchHeader::kHasOperation | CFLAsynchHeader::kHasSession | CFLAsynchHeader::kHasSequence |
                 CFLAsynchHeader::kHasUnit | CFLAsynchHeader::kHasId;
  return true;
}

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
  // Nearly every line is one the encoder wrote: read it in one pass.
  CFLAsynchHeader written;
  if (ParseWritten(line, &written)) {
    *out = written;
    return true;
  }
  std::string_view pairs;
  if (!PairText(line, &pairs)) return false;
  // The five keys differ in length, so the length picks the one to compare.
  protocol::ForEachFormPair(pairs, [out](std::string_view key, std::string_view value) {
    switch (key.size()) {
      case 4:
        if (key != "unit") return;
        out->unit = CFLUnitByName(value);
        out->present |= kHasUnit;
        return;
      case 7:
        if (key != "session") return;
        out->session = protocol::ParseUnsigned32(value);
        out->present |= kHasSession;
        return;
      case 8:
        if (key != "sequence") return;
        out->sequence = protocol::ParseUnsigned32(value);
        out->present |= kHasSequence;
        return;
      case 2:
        if (key != "id") return;
        out->id = protocol::ParseUnsigned32(value);
        out->present |= kHasId;
        return;
      case 9:
        if (key != "operation") return;
        out->operation = OperationCode(value);
        out->present |= kHasOperation;
        return;
      default:
        return;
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
