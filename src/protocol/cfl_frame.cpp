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

constexpr char kLengthLine[] = "Content-Length:";
constexpr char kTypeLine[] = "Content-Type:";
constexpr char kCorrelationName[] = "CFL_Asynch";

// The lines of the head, listed for the decoder in one pass over its line
// ends, and on the way the usual head, as this library and the platform's
// servers write it: one "Content-Length:" line and one correlation line,
// found by looking at the start of each line instead of parsing every line.
struct UsualLines {
  std::string_view length;       // the lines' texts, up to their CR
  std::string_view correlation;
  int32_t lengthIndex = -1;
  int32_t typeIndex = -1;  // a "Content-Type:" line
  int32_t correlationIndex = -1;
  int lengths = 0;
  int correlations = 0;
};

size_t ListHeadLines(std::string_view text, protocol::HeadLines* lines, UsualLines* usual) {
  lines->text = text.data();
  lines->count = 0;
  int32_t index = 0;
  size_t startLineEnd = 0;
  const size_t head = protocol::ForEachHeadLine(text, [&](size_t start, size_t textEnd) {
    if (index < protocol::HeadLines::kMaxLines) {
      lines->start[index] = static_cast<int32_t>(start);
      lines->textEnd[index] = static_cast<int32_t>(textEnd);
    }
    const std::string_view line = text.substr(start, textEnd - start);
    if (protocol::StartsWithLiteral(line, kLengthLine)) {
      usual->length = line;
      usual->lengthIndex = index;
      ++usual->lengths;
    } else if (protocol::StartsWithLiteral(line, kTypeLine)) {
      usual->typeIndex = index;
    } else if (protocol::StartsWithLiteral(line, kCorrelationName)) {
      usual->correlation = line;
      usual->correlationIndex = index;
      ++usual->correlations;
    }
    ++index;
  }, &startLineEnd);
  lines->startLineEnd = static_cast<int32_t>(startLineEnd);
  lines->count = index <= protocol::HeadLines::kMaxLines ? index : -1;
  lines->headLength = head != std::string_view::npos ? static_cast<int32_t>(head) : 0;
  return head;
}

// The decoder hands an extension line to the correlation reader trimmed,
// cut to this many characters and up to a NUL.
constexpr size_t kExtLineMax = 255;
// It cuts a header value to this many characters before reading it.
constexpr size_t kHeaderValueMax = 127;

// The framing facts of the usual head (either line missing or repeated:
// false, and the full walk reads the head). A head that disguises or
// repeats a value (another spelling of the name, a second "operation" pair)
// is caught after decoding, where the class's view of both values must
// match the frame's. A correlation line as the encoder writes it, which the
// decoder would read just so, is read here once for both.
bool ReadUsualHead(const UsualLines& lines, CFLFrame* frame) {
  if (lines.lengths != 1 || lines.correlations != 1) return false;
  const std::string_view raw = lines.length.substr(sizeof(kLengthLine) - 1);
  if (!protocol::ParseStrictLength(protocol::TrimBlanks(raw), std::numeric_limits<int32_t>::max(),
                                   &frame->contentLength)) {
    return false;
  }
  // A value the decoder would not cut, it would read just so.
  if (frame->lines.count >= 0 && raw.size() <= kHeaderValueMax) frame->lengthLine = lines.lengthIndex;
  // The usual correlation line names its operation first.
  static constexpr char kFirstPair[] = "CFL_Asynch:operation=";
  const std::string_view line = lines.correlation;
  if (protocol::StartsWithLiteral(line, kFirstPair)) {
    // A written line has no blanks at its ends and no NUL, so the decoder
    // would read it whole as it stands here.
    if (frame->lines.count >= 0 && line.size() <= kExtLineMax &&
        CFLAsynchHeader::ParseWritten(line, &frame->correlation)) {
      frame->operation = frame->correlation.operation;
      frame->correlationLine = lines.correlationIndex;
      return true;
    }
    const std::string_view rest = line.substr(sizeof(kFirstPair) - 1);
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
  const bool known = protocol::StartsWithLiteral(startLine, "HTTP") || protocol::StartsWithLiteral(startLine, "POST") ||
                     protocol::StartsWithLiteral(startLine, "GET");
  if (!known) return CanStartMessage(text, length) ? kNeedMore : kNotMessage;
  // The frame is filled in place: it holds the line list, too large to copy
  // for every message.
  CFLFrame& frame = *out;
  UsualLines usual;
  const size_t headLength = ListHeadLines(all, &frame.lines, &usual);
  if (headLength == std::string_view::npos) return kNeedMore;
  frame.headLength = static_cast<int32_t>(headLength);
  frame.contentLength = 0;
  frame.operation = 0;
  frame.lengthLine = -1;
  frame.typeLine = frame.lines.count >= 0 ? usual.typeIndex : -1;
  frame.correlationLine = -1;
  frame.isResponse = protocol::StartsWithLiteral(startLine, "HTTP");
  const std::string_view head = all.substr(0, headLength);
  if (!ReadUsualHead(usual, &frame) &&
      !HTTPCommon::ScanHeaders(head, &frame.contentLength, &ReadOperation, &frame.operation)) {
    return kBadLength;
  }
  if (frame.contentLength > maxContentLength) {
    return kBadLength;
  }
  return kOk;
}
