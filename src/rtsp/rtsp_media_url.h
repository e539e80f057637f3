// The addresses a media road reads from the platform's texts: the media URL
// of a management-server answer (up to four "|"-separated alternatives) and
// the server ports of a SETUP answer's Transport header. Pure text work, so
// that it is tested and fuzzed beside the PDUs.
#pragma once

#include <cstdint>

namespace Qovra {

// Parsed addresses of a media URL: up to four alternatives.
struct MediaUrlAddrs {
  static constexpr int32_t kCount = 4;
  static constexpr int32_t kHostSize = 47;  // 46 characters and the NUL
  char hosts[kCount][kHostSize] = {};
  uint32_t ports[kCount] = {};
  int32_t firstResult = -1;  // the first alternative's parse result
};

// Any thread. Splits text at "|" into at most four alternatives and parses
// each: 0 IPv4 form, 1 IPv6 form, -1 no "//", -2 host missing or longer
// than 46, -3 port not followed by "/", too long or outside 1..65535.
int32_t ParseMediaAddress(const char* alternative, char (&host)[MediaUrlAddrs::kHostSize], uint32_t* port);
void ParseMediaUrl(const char* url, MediaUrlAddrs* out);
// The "server_port" of a SETUP answer's Transport text: 0; -1 no
// "server_port"; -2 no "="; -3 a port outside 1..65535. rtcpPort is 0 for
// a single number. ssrc (may be null) gets the "ssrc" value or "".
int32_t ParseServerPort(const char* transport, int32_t* rtpPort, int32_t* rtcpPort, char* ssrc = nullptr,
                        int32_t ssrcSize = 0);

}  // namespace Qovra
