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

// True when the start line (after its blanks) may be a message's once more
// bytes arrive: it is a prefix of one of the starts.
bool CouldStartMessage(std::string_view startLine) {
  for (std::string_view start : kStarts) {
    if (protocol::StartsWith(startLine, start)) return true;
    if (startLine.size() < start.size() && protocol::StartsWith(start, startLine)) return true;
  }
  return false;
}

// kOk when the start line (after its blanks) begins a message, kNeedMore
// when it still may, kNotMessage otherwise.
CFLFrame::Status ReadStartLine(std::string_view startLine) {
  const bool known = protocol::StartsWithLiteral(startLine, "HTTP") || protocol::StartsWithLiteral(startLine, "POST") ||
                     protocol::StartsWithLiteral(startLine, "GET");
  if (known) return CFLFrame::kOk;
  return CouldStartMessage(startLine) ? CFLFrame::kNeedMore : CFLFrame::kNotMessage;
}

// Frames the head of a text whose start line (startLine, within all) begins
// a message: kNeedMore while it has no blank line.
CFLFrame::Status FrameHead(std::string_view all, std::string_view startLine, int32_t maxContentLength,
                           CFLFrame* out) {
  // The frame is filled in place: it holds the line list, too large to copy
  // for every message.
  CFLFrame& frame = *out;
  UsualLines usual;
  const size_t headLength = ListHeadLines(all, &frame.lines, &usual);
  if (headLength == std::string_view::npos) return CFLFrame::kNeedMore;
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
    return CFLFrame::kBadLength;
  }
  if (frame.contentLength > maxContentLength) {
    return CFLFrame::kBadLength;
  }
  return CFLFrame::kOk;
}

// How many of the last bytes of text begin a blank line (0 to 3): a search
// that found none resumes there once more bytes arrive.
int32_t PartialBlankLine(std::string_view text) {
  const size_t n = text.size();
  if (n >= 3 && text[n - 3] == '\r' && text[n - 2] == '\n' && text[n - 1] == '\r') return 3;
  if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n') return 2;
  return n >= 1 && text[n - 1] == '\r' ? 1 : 0;
}

// True when a blank line ("\r\n\r\n") begins at or after from. A CR at a
// time, as the head walk goes, where a library search would be set up
// afresh for every line.
bool HasBlankLine(std::string_view text, size_t from) {
  const char* const data = text.data();
  const size_t size = text.size();
  for (size_t at = from;;) {
    const size_t cr = at + protocol::FindByte(data + at, size - at, '\r');
    if (cr + 3 >= size) return false;
    if (data[cr + 1] == '\n' && data[cr + 2] == '\r' && data[cr + 3] == '\n') return true;
    at = cr + 1;
  }
}

}  // namespace

bool CFLFrame::CanStartMessage(const char* text, int32_t length) {
  return CouldStartMessage(AfterLeadingBlanks(std::string_view(text, static_cast<size_t>(length))));
}

CFLFrame::Status CFLFrame::Scan(const char* text, int32_t length, int32_t maxContentLength, CFLFrame* out) {
  const std::string_view all(text, static_cast<size_t>(length));
  const std::string_view startLine = AfterLeadingBlanks(all);
  const Status start = ReadStartLine(startLine);
  if (start != kOk) return start;
  return FrameHead(all, startLine, maxContentLength, out);
}

void CFLFrameScanner::Clear() {
  m_length = 0;
  m_blanks = 0;
  m_started = false;
  m_searched = 0;
  m_partial = 0;
  m_framed = false;
}

CFLFrame::Status CFLFrameScanner::Scan(const char* text, int32_t length, int32_t maxContentLength) {
  // A text shorter than the last one is another text: start afresh rather
  // than read past its end.
  if (length < m_length) Clear();
  m_length = length;
  // A framed head does not change as the body arrives.
  if (m_framed) return CFLFrame::kOk;
  const std::string_view all(text, static_cast<size_t>(length));
  if (!m_started) {
    const std::string_view rest = AfterLeadingBlanks(all.substr(static_cast<size_t>(m_blanks)));
    const int32_t blanks = length - static_cast<int32_t>(rest.size());
    m_examined += blanks - m_blanks;
    m_blanks = blanks;
    const CFLFrame::Status start = ReadStartLine(rest);
    if (start != CFLFrame::kOk) return start;
    m_started = true;
    m_searched = m_blanks;
  }
  // Once a search found no blank line, only the bytes not searched yet, and
  // the few before them that may begin one, can complete the head.
  if (m_searched > m_blanks) {
    const int32_t from = m_searched - m_partial;
    m_examined += length - from;
    if (!HasBlankLine(all, static_cast<size_t>(from))) {
      m_searched = length;
      m_partial = PartialBlankLine(all);
      return CFLFrame::kNeedMore;
    }
  }
  const CFLFrame::Status status = FrameHead(all, all.substr(static_cast<size_t>(m_blanks)), maxContentLength, &m_frame);
  if (status == CFLFrame::kNeedMore) {
    m_examined += length - m_blanks;
    m_searched = length;
    m_partial = PartialBlankLine(all);
    return status;
  }
  m_examined += m_frame.headLength;
  m_framed = status == CFLFrame::kOk;
  return status;
}
