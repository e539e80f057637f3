/*
 * Splits the header text at semicolons without copying: the first piece is the id, the others are
 * searched for a timeout. The id stays a view, so the text must outlive it. Without kOk, out holds
 * its defaults.
 */
#include "rtsp/rtsp_session_header.h"

#include <limits>

#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"

RtspSessionRead ReadRtspSession(std::string_view value, RtspSessionHeader* out) {
  *out = RtspSessionHeader();
  size_t semicolon = protocol::FindChar(value, ';');
  const std::string_view id = protocol::TrimBlanks(value.substr(0, semicolon));
  if (id.empty()) return RtspSessionRead::kEmpty;
  if (id.size() > static_cast<size_t>(kRtspSessionIdMax)) return RtspSessionRead::kTooLong;
  out->id = id;
  while (semicolon != std::string_view::npos) {
    const size_t from = semicolon + 1;
    semicolon = protocol::FindChar(value, ';', from);
    const std::string_view param =
        protocol::TrimBlanks(value.substr(from, semicolon == std::string_view::npos ? semicolon : semicolon - from));
    const size_t eq = protocol::FindChar(param, '=');
    if (eq == std::string_view::npos) continue;
    if (!protocol::EqualsIgnoreCase(protocol::TrimBlanks(param.substr(0, eq)), "timeout")) continue;
    int32_t seconds = 0;
    if (protocol::ParseStrictLength(protocol::TrimBlanks(param.substr(eq + 1)), std::numeric_limits<int32_t>::max(),
                                    &seconds)) {
      // The last valid timeout wins: "a;timeout=30;timeout=60" gives 60, and an unreadable one
      // leaves the earlier value.
      out->timeout = seconds;
    }
  }
  return RtspSessionRead::kOk;
}
