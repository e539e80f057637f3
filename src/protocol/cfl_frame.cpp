#include "protocol/cfl_frame.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "protocol/cfl_number.h"
#include "protocol/cfl_asynch_header.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/http_common.h"
#include "protocol/text_scan.h"

namespace {

constexpr std::string_view kStarts[] = {"HTTP", "GET", "POST"};

// The text after the blanks a start line may begin with: the decoder trims
// the start line, so " HTTP/1.1 200 OK" is an answer all the same. Line
// breaks are not among them (a start line that is empty names nothing).
std::string_view AfterLeadingBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && protocol::IsProtocolBlank(text[i]) && text[i] != '\r' && text[i] != '\n') ++i;
  return text.substr(i);
}

void ReadOperation(void* context, const char* line) {
  CFLAsynchHeader::ParseOperation(line, static_cast<uint32_t*>(context));
}

// The text of the line starting at start, up to its CR.
std::string_view LineAt(std::string_view head, size_t start) {
  const void* cr = std::memchr(head.data() + start, '\r', head.size() - start);
  const size_t end = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - head.data()) : head.size();
  return head.substr(start, end - start);
}

// The usual head, as this library and the platform's servers write it:
// one "Content-Length:" line and one correlation line. Found by looking at
// the start of each line instead of parsing every line; any other head
// (either line missing or repeated) takes the full walk. A head that
// disguises or repeats a value (another spelling of the name, a second
// "operation" pair) is caught after decoding, where the class's view of
// both values must match the frame's.
bool ScanUsualHead(std::string_view head, CFLFrame* frame) {
  static constexpr std::string_view kLength = "Content-Length:";
  static constexpr std::string_view kCorrelation = "CFL_Asynch";
  size_t length = 0;
  size_t correlation = 0;
  int lengths = 0;
  int correlations = 0;
  for (size_t nl = head.find('\n'); nl != std::string_view::npos && nl + 1 < head.size();) {
    const size_t start = nl + 1;
    const std::string_view rest = head.substr(start);
    if (head[nl - 1] == '\r') {
      if (protocol::StartsWith(rest, kLength)) {
        length = start;
        ++lengths;
      } else if (protocol::StartsWith(rest, kCorrelation)) {
        correlation = start;
        ++correlations;
      }
    }
    const void* next = std::memchr(head.data() + start, '\n', head.size() - start);
    nl = next != nullptr ? static_cast<size_t>(static_cast<const char*>(next) - head.data()) : std::string_view::npos;
  }
  if (lengths != 1 || correlations != 1) return false;
  const std::string_view value = protocol::TrimBlanks(LineAt(head, length).substr(kLength.size()));
  if (!protocol::ParseStrictLength(value, std::numeric_limits<int32_t>::max(), &frame->contentLength)) return false;
  // The usual correlation line names its operation first.
  static constexpr std::string_view kFirstPair = "CFL_Asynch:operation=";
  const std::string_view line = LineAt(head, correlation);
  if (protocol::StartsWith(line, kFirstPair)) {
    const std::string_view rest = line.substr(kFirstPair.size());
    const CFLOperationEntry* row = CFLFindOperationByName(protocol::TrimBlanks(rest.substr(0, protocol::FindChar(rest, '&'))));
    frame->operation = row != nullptr ? row->code : kCFLInvalidOperation;
    return true;
  }
  return CFLAsynchHeader::ParseOperation(protocol::TrimBlanks(line), &frame->operation);
}

}  // namespace

bool CFLFrame::CanStartMessage(const char* text, int32_t length) {
  const std::string_view head = AfterLeadingBlanks(std::string_view(text, static_cast<size_t>(length)));
  for (std::string_view start : kStarts) {
    if (protocol::StartsWith(head, start)) return true;
    if (head.size() < start.size() && protocol::StartsWith(start, head)) return true;
  }
  return false;
}

CFLFrame::Status CFLFrame::Scan(const char* text, int32_t length, int32_t maxContentLength, CFLFrame* out) {
  const std::string_view all(text, static_cast<size_t>(length));
  const std::string_view startLine = AfterLeadingBlanks(all);
  bool known = false;
  for (std::string_view start : kStarts) known = known || protocol::StartsWith(startLine, start);
  if (!known) return CanStartMessage(text, length) ? kNeedMore : kNotMessage;
  const size_t blank = protocol::FindBlankLine(all);
  if (blank == std::string_view::npos) return kNeedMore;
  CFLFrame frame;
  frame.headLength = static_cast<int32_t>(blank + 4);
  frame.isResponse = protocol::StartsWith(startLine, "HTTP");
  const std::string_view head = all.substr(0, static_cast<size_t>(frame.headLength));
  if (!ScanUsualHead(head, &frame) &&
      !HTTPCommon::ScanHeaders(head, &frame.contentLength, &ReadOperation, &frame.operation)) {
    return kBadLength;
  }
  if (frame.contentLength > maxContentLength) {
    return kBadLength;
  }
  *out = frame;
  return kOk;
}
