/*
 * Pulls hosts, ports and an ssrc out of text by searching for separators. ParseMediaUrl copies
 * each alternative into a local buffer for ParseMediaAddress, while ParseServerPort locates its
 * values with FindValue. Both paths take a port only through ReadPort. Outputs are cleared first
 * and filled late, so a refused text leaves an empty host and zero ports.
 */
#include "rtsp/rtsp_media_url.h"

#include <cstddef>
#include <cstring>

#include "base/d_str.h"

namespace Qovra {

namespace {

constexpr int32_t kUrlAltSize = 1024;
constexpr int32_t kPortTextMax = 10;
constexpr int32_t kMaxPort = 65535;

// A decimal port of at most 10 characters in [begin, end), within 1..65535.
bool ReadPort(const char* begin, const char* end, uint32_t* port) {
  const ptrdiff_t n = end - begin;
  // Leading zeros count towards the ten characters: "0000000554" is read as 554, one more zero is
  // refused.
  if (n <= 0 || n > kPortTextMax) return false;
  uint32_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    // Checking after each digit keeps value small enough that the next multiplication cannot wrap:
    // "99999" is refused at its fifth digit.
    if (value > kMaxPort) return false;
  }
  if (value == 0) return false;
  *port = value;
  return true;
}

// [begin, end) trimmed of blanks.
void Trim(const char*& begin, const char*& end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
}

// The value after key "=" up to ";" or the end; false without key or "=".
int32_t FindValue(const char* text, const char* key, const char** begin, const char** end) {
  const char* at = std::strstr(text, key);
  if (at == nullptr) return -1;
  const char* eq = std::strchr(at + std::strlen(key), '=');
  if (eq == nullptr) return -2;
  *begin = eq + 1;
  const char* semi = std::strchr(*begin, ';');
  *end = semi != nullptr ? semi : *begin + std::strlen(*begin);
  Trim(*begin, *end);
  return 0;
}

}  // namespace

int32_t ParseMediaAddress(const char* alternative, char (&host)[MediaUrlAddrs::kHostSize], uint32_t* port) {
  host[0] = '\0';
  *port = 0;
  const char* slashes = std::strstr(alternative, "//");
  if (slashes == nullptr) return -1;
  const char* rest = slashes + 2;
  int32_t colons = 0;
  for (const char* p = rest; *p != '\0'; ++p) colons += *p == ':';
  // IPv6 text is told by "::" or more than two colons. Its port follows the last colon, so
  // "//fe80::1:554/a" gives host "fe80::1" and port 554; in the IPv4 form the first colon ends the
  // host.
  const bool ipv4 = std::strstr(rest, "::") == nullptr && colons <= 2;
  const char* colon = ipv4 ? std::strchr(rest, ':') : std::strrchr(rest, ':');
  // Staying below kHostSize leaves room for the NUL: 46 characters pass, 47 do not.
  if (colon == nullptr || colon - rest >= MediaUrlAddrs::kHostSize) return -2;
  const char* slash = std::strchr(colon + 1, '/');
  if (slash == nullptr || !ReadPort(colon + 1, slash, port)) return -3;
  orb::DStrCopy(host, rest, static_cast<int32_t>(colon - rest) + 1);
  return ipv4 ? 0 : 1;
}

void ParseMediaUrl(const char* url, MediaUrlAddrs* out) {
  *out = MediaUrlAddrs();
  if (url == nullptr) return;
  const char* p = url;
  // An empty alternative still uses up its slot, so index i matches the position in the URL. Slots
  // never reached keep an empty host and port 0, and text after the fourth alternative is ignored.
  for (int32_t i = 0; i < MediaUrlAddrs::kCount; ++i) {
    const char* bar = std::strchr(p, '|');
    const size_t n = bar != nullptr ? static_cast<size_t>(bar - p) : std::strlen(p);
    char alternative[kUrlAltSize] = {};
    orb::DStrCopy(alternative, p, static_cast<int32_t>(n < sizeof alternative ? n + 1 : sizeof alternative));
    const int32_t result = ParseMediaAddress(alternative, out->hosts[i], &out->ports[i]);
    if (i == 0) out->firstResult = result;
    if (bar == nullptr) break;
    p = bar + 1;
  }
}

int32_t ParseServerPort(const char* transport, int32_t* rtpPort, int32_t* rtcpPort, char* ssrc, int32_t ssrcSize) {
  *rtpPort = 0;
  *rtcpPort = 0;
  if (ssrc != nullptr && ssrcSize > 0) ssrc[0] = '\0';
  const char* begin = nullptr;
  const char* end = nullptr;
  const int32_t found = FindValue(transport != nullptr ? transport : "", "server_port", &begin, &end);
  if (found != 0) return found;
  // The search stops at end, so a dash in a later parameter is not taken for the port separator.
  const char* dash = static_cast<const char*>(std::memchr(begin, '-', static_cast<size_t>(end - begin)));
  uint32_t rtp = 0;
  uint32_t rtcp = 0;
  if (!ReadPort(begin, dash != nullptr ? dash : end, &rtp)) return -3;
  if (dash != nullptr) {
    const char* rtcpBegin = dash + 1;
    const char* rtcpEnd = end;
    // FindValue trimmed only the outer blanks. One after the dash is dropped here; one before it
    // reaches ReadPort and gives -3.
    Trim(rtcpBegin, rtcpEnd);
    if (!ReadPort(rtcpBegin, rtcpEnd, &rtcp)) return -3;
  }
  *rtpPort = static_cast<int32_t>(rtp);
  *rtcpPort = static_cast<int32_t>(rtcp);
  // transport cannot be null here, since the empty text used in its place has no "server_port" and
  // returned above. A missing ssrc is no error and leaves "".
  if (ssrc != nullptr && ssrcSize > 0 && FindValue(transport, "ssrc", &begin, &end) == 0) {
    const int32_t n = static_cast<int32_t>(end - begin);
    orb::DStrCopy(ssrc, begin, n + 1 < ssrcSize ? n + 1 : ssrcSize);
  }
  return 0;
}

}  // namespace Qovra
