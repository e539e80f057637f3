// The Session header of an RTSP answer: the id, which every later request
// of the session carries alone, and the timeout the server states for it
// (RFC 2326 12.37: "Session: id;timeout=N", N in seconds, 60 by default).
#pragma once

#include <cstdint>
#include <string_view>

// The longest id kept. Servers hand out long ids and a cut id names
// another session, so an id past this bound refuses the session instead.
constexpr int32_t kRtspSessionIdMax = 1024;

struct RtspSessionHeader {
  std::string_view id;   // points into the header text
  int32_t timeout = 0;   // seconds; 0 when the server states none
};

enum class RtspSessionRead {
  kOk,
  kEmpty,    // no id (no header, or only parameters)
  kTooLong,  // the id is longer than kRtspSessionIdMax
};

// Reads value, the header text as received. A timeout that is no plain
// decimal number is taken as not stated.
RtspSessionRead ReadRtspSession(std::string_view value, RtspSessionHeader* out);
