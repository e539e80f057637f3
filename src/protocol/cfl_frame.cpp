#include "protocol/cfl_frame.h"

#include <string_view>

#include "protocol/cfl_asynch_header.h"
#include "protocol/http_common.h"
#include "protocol/text_scan.h"

namespace {

constexpr std::string_view kStarts[] = {"HTTP", "GET", "POST"};

void ReadOperation(void* context, const char* line) {
  CFLAsynchHeader header;
  if (CFLAsynchHeader::Parse(line, &header) && (header.present & CFLAsynchHeader::kHasOperation) != 0) {
    *static_cast<uint32_t*>(context) = header.operation;
  }
}

}  // namespace

bool CFLFrame::CanStartMessage(const char* text, int32_t length) {
  const std::string_view head(text, static_cast<size_t>(length));
  for (std::string_view start : kStarts) {
    if (protocol::StartsWith(head, start)) return true;
    if (head.size() < start.size() && protocol::StartsWith(start, head)) return true;
  }
  return false;
}

CFLFrame::Status CFLFrame::Scan(const char* text, int32_t length, int32_t maxContentLength, CFLFrame* out) {
  const std::string_view all(text, static_cast<size_t>(length));
  bool known = false;
  for (std::string_view start : kStarts) known = known || protocol::StartsWith(all, start);
  if (!known) return CanStartMessage(text, length) ? kNeedMore : kNotMessage;
  const size_t blank = protocol::FindBlankLine(all);
  if (blank == std::string_view::npos) return kNeedMore;
  CFLFrame frame;
  frame.headLength = static_cast<int32_t>(blank + 4);
  frame.isResponse = protocol::StartsWith(all, "HTTP");
  const std::string_view head = all.substr(0, static_cast<size_t>(frame.headLength));
  if (!HTTPCommon::ScanHeaders(head, &frame.contentLength, &ReadOperation, &frame.operation) ||
      frame.contentLength > maxContentLength) {
    return kBadLength;
  }
  *out = frame;
  return kOk;
}
