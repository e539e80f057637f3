/*
 * Keeps up to four server addresses and orders them by how near each lies to a reference address,
 * so that a caller can try the nearest first. Set stores and ranks them; IsSame, Ranking and Probe
 * then work on what it stored.
 */
#include "modules/media/rtsp_server_candidates.h"

#include <cstdlib>
#include <cstring>

#include "base/d_str.h"
#include "netengine/d_net_address.h"

namespace Qovra {

namespace {

// The four numbers of a dotted IPv4 text; false for any other text.
bool DottedQuad(const char* text, long out[4]) {
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    out[i] = std::strtol(p, &end, 10);
    p = end;
    if (i < 3) {
      if (*p != '.') return false;
      ++p;
    }
  }
  return *p == '\0';
}

// 8, 4, 2 and 1 for each of the four numbers that differs; 1 for a text
// that is not dotted IPv4.
int32_t AddressDistance(const char* a, const char* b) {
  long x[4];
  long y[4];
  if (!DottedQuad(a, x) || !DottedQuad(b, y)) return 1;
  int32_t distance = 0;
  for (int i = 0; i < 4; ++i) {
    if (x[i] != y[i]) distance += 8 >> i;
  }
  return distance;
}

constexpr int32_t kMaxDistance = 15;

}  // namespace

void RtspServerCandidates::Set(const char* const hosts[kCount], const uint32_t ports[kCount], const char* cmsHost) {
  int32_t distance[kCount];
  for (int32_t i = 0; i < kCount; ++i) {
    orb::DStrCopy(m_hosts[i], hosts[i] != nullptr ? hosts[i] : "", kHostSize);
    m_ports[i] = ports[i];
    m_ranking[i] = -1;
    distance[i] = AddressDistance(m_hosts[i], cmsHost != nullptr ? cmsHost : "");
  }
  int32_t place = 0;
  // Distance outside, index inside: equal distances keep the order they were given in. An empty
  // host gets no place, so the places left over at the end stay -1.
  for (int32_t d = 0; d <= kMaxDistance; ++d) {
    for (int32_t i = 0; i < kCount; ++i) {
      if (m_hosts[i][0] != '\0' && distance[i] == d) m_ranking[place++] = i;
    }
  }
}

bool RtspServerCandidates::IsSame(const uint32_t ports[kCount], const char* const hosts[kCount]) const {
  if (ports[0] != m_ports[0]) return false;
  for (int32_t i = 1; i < kCount; ++i) {
    // Cut as Set cuts its copies, or a longer host would differ from its own stored form.
    char cut[kHostSize];
    orb::DStrCopy(cut, hosts[i] != nullptr ? hosts[i] : "", kHostSize);
    if (ports[i] != m_ports[i] || std::strcmp(cut, m_hosts[i]) != 0) return false;
  }
  return true;
}

int32_t RtspServerCandidates::Ranking(int32_t place) const {
  return place >= 0 && place < kCount ? m_ranking[place] : -1;
}

void RtspServerCandidates::Probe(bool reachable[kCount]) const {
  orb::DNetTestAddr probes[kCount] = {};
  for (int32_t i = 0; i < kCount; ++i) {
    orb::DStrCopy(probes[i].host, m_hosts[i], sizeof probes[i].host);
    probes[i].port = static_cast<int32_t>(m_ports[i]);
  }
  orb::DNetTestConnect(probes, kCount);
  for (int32_t i = 0; i < kCount; ++i) reachable[i] = probes[i].reachable != 0;
}

}  // namespace Qovra
