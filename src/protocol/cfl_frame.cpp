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
  return head.substr(start, protocol::FindByte(head.data() + start, head.size() - start, '\r'));
}

// Where the head ends, found in one pass over the line ends of the text,
// and on the way the usual head, as this library and the platform's servers
// write it: one "Content-Length:" line and one correlation line, found by
// looking at the start of each line instead of parsing every line.
struct HeadLines {
  size_t headLength = std::string_view::npos;  // npos: no blank line yet
  size_t length = 0;
  size_t correlation = 0;
  int lengths = 0;
  int correlations = 0;
};

HeadLines FindHeadLines(std::string_view text) {
  static constexpr std::string_view kLength = "Content-Length:";
  static constexpr std::string_view kCorrelation = "CFL_Asynch";
  HeadLines found;
  const char* const data = text.data();
  const size_t size = text.size();
  size_t nl = protocol::FindByte(data, size, '\n');
  while (nl < size) {
    const bool afterCr = nl > 0 && data[nl - 1] == '\r';
    // The first "\r\n\r\n" has its first LF here, at the first LF that
    // has a CR before it and a CR LF after it.
    if (afterCr && nl + 2 < size && data[nl + 1] == '\r' && data[nl + 2] == '\n') {
      found.headLength = nl + 3;
      return found;
    }
    const size_t start = nl + 1;
    if (afterCr) {
      const std::string_view rest(data + start, size - start);
      if (protocol::StartsWith(rest, kLength)) {
        found.length = start;
        ++found.lengths;
      } else if (protocol::StartsWith(rest, kCorrelation)) {
        found.correlation = start;
        ++found.correlations;
      }
    }
    nl = start + protocol::FindByte(data + start, size - start, '\n');
  }
  return found;
}

// The framing facts of the usual head (either line missing or repeated:
// false, and the full walk reads the head). A head that disguises or
// repeats a value (another spelling of the name, a second "operation" pair)
// is caught after decoding, where the class's view of both values must
// match the frame's.
bool ReadUsualHead(std::string_view head, const HeadLines& lines, CFLFrame* frame) {
  static constexpr std::string_view kLength = "Content-Length:";
  if (lines.lengths != 1 || lines.correlations != 1) return false;
  const std::string_view value = protocol::TrimBlanks(LineAt(head, lines.length).substr(kLength.size()));
  if (!protocol::ParseStrictLength(value, std::numeric_limits<int32_t>::max(), &frame->contentLength)) return false;
  // The usual correlation line names its operation first.
  static constexpr std::string_view kFirstPair = "CFL_Asynch:operation=";
  const std::string_view line = LineAt(head, lines.correlation);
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
  const HeadLines lines = FindHeadLines(all);
  if (lines.headLength == std::string_view::npos) return kNeedMore;
  CFLFrame frame;
  frame.headLength = static_cast<int32_t>(lines.headLength);
  frame.isResponse = protocol::StartsWith(startLine, "HTTP");
  const std::string_view head = all.substr(0, lines.headLength);
  if (!ReadUsualHead(head, lines, &frame) &&
      !HTTPCommon::ScanHeaders(head, &frame.contentLength, &ReadOperation, &frame.operation)) {
    return kBadLength;
  }
  if (frame.contentLength > maxContentLength) {
    return kBadLength;
  }
  *out = frame;
  return kOk;
}
