// The up to four media servers an RTSP client module may connect to, with
// their ranking by closeness to the management server's address. Holds no
// lock of its own: its owner's lock guards it.
#pragma once

#include <cstdint>

namespace Qovra {

class RtspServerCandidates {
 public:
  static constexpr int32_t kCount = 4;
  static constexpr int32_t kHostSize = 46;  // 45 characters and the NUL

  // Copies the four (a host cut to 45 characters, null for none) and ranks
  // them by closeness to cmsHost.
  void Set(const char* const hosts[kCount], const uint32_t ports[kCount], const char* cmsHost);
  // True when these are the ports of all four and the hosts of candidates
  // 2 to 4 (the caller compares host 1 itself).
  bool IsSame(const uint32_t ports[kCount], const char* const hosts[kCount]) const;
  // The candidate index at place (by rising distance), -1 for none.
  int32_t Ranking(int32_t place) const;
  const char* Host(int32_t i) const { return m_hosts[i]; }
  uint32_t Port(int32_t i) const { return m_ports[i]; }
  // Probes all four at once (one wait of at most 3 s); reachable[i] tells.
  void Probe(bool reachable[kCount]) const;

 private:
  char m_hosts[kCount][kHostSize] = {};
  uint32_t m_ports[kCount] = {};
  int32_t m_ranking[kCount] = {-1, -1, -1, -1};
};

}  // namespace Qovra
