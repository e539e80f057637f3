/*
 * Converts between host text and socket addresses, and probes which of several servers answers a
 * TCP connect. The probe resolves each entry, starts its connect, then polls all pending sockets
 * together until one is established or the time is up. It closes every socket it opened before
 * returning, so only the reachable flags remain.
 */
#include "netengine/d_net_address.h"

#include <cstddef>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"

namespace orb {

namespace {

constexpr int32_t kTestConnectWaitMs = 3000;

}  // namespace

int32_t DNetResolveAddress(const char* host, int32_t port, platform::SocketAddress* out) {
  if (host == nullptr || out == nullptr) return -1;
  return platform::ResolveAddress(host, port, platform::kFamilyUnspec, platform::kSocketStream,
                                  out) == 0
             ? 0
             : -1;
}

int32_t DNetAddressToText(const platform::SocketAddress& addr, char* host, int32_t hostSize,
                          int32_t* port) {
  return platform::AddressToText(addr, host, hostSize, port) == 0 ? 0 : -1;
}

int32_t DNetTestConnect(DNetTestAddr* entries, int32_t count) {
  using namespace platform;
  // Null entries with a count of 0 are accepted: nothing waits and the result is 0.
  if (count < 0 || (entries == nullptr && count > 0)) return -1;
  // One poll entry per entry; a negative socket takes no part in the wait.
  std::vector<SocketPollEntry> probes(static_cast<size_t>(count));
  int32_t waiting = 0;
  for (int32_t i = 0; i < count; ++i) {
    entries[i].reachable = 0;
    // probes[i] stands for entries[i] throughout; skipped entries keep an invalid socket so the
    // indexes still match.
    probes[i] = SocketPollEntry{kInvalidSocket, kPollOut, 0};
    SocketAddress addr;
    // The host field is the caller's: read it only up to its room.
    char host[kNetHostTextSize];
    int32_t n = 0;
    while (n < kNetHostTextSize - 1 && entries[i].host[n] != '\0') {
      host[n] = entries[i].host[n];
      ++n;
    }
    host[n] = '\0';
    if (DNetResolveAddress(host, entries[i].port, &addr) != 0) continue;
    const int32_t s = SocketCreate(AddressFamily(addr), kSocketStream);
    if (s < 0) continue;
    const int32_t rc = SocketConnect(s, addr);
    if (rc != 0 && rc != -kWsaEInProgress) {
      SocketClose(s);  // refused at once
      continue;
    }
    probes[i].socket = s;
    ++waiting;
  }

  const uint32_t start = TickCountMs();
  bool connected = false;
  while (waiting > 0 && !connected) {
    // Measured from the common start, so refusals do not extend the wait: one at 500 ms leaves
    // 2500 ms.
    const int32_t left = kTestConnectWaitMs - TickDiff(TickCountMs(), start);
    if (left <= 0) break;
    for (SocketPollEntry& p : probes) p.revents = 0;
    if (SocketPoll(probes.data(), count, static_cast<int32_t>(left)) <= 0) break;
    // The round is finished even after a success, so several entries can be marked reachable. A 0
    // may just mean that another entry answered sooner.
    for (int32_t i = 0; i < count; ++i) {
      if (probes[i].socket < 0 || probes[i].revents == 0) continue;
      int32_t pending = -1;
      if (SocketGetOption(probes[i].socket, kSocketError, &pending) == 0 && pending == 0 &&
          (probes[i].revents & kPollOut) != 0) {
        entries[i].reachable = 1;
        connected = true;
      } else {
        // Refused or failed: Linux reports it as writable, Windows did not.
        SocketClose(probes[i].socket);
        probes[i].socket = kInvalidSocket;
        --waiting;
      }
    }
  }
  for (SocketPollEntry& p : probes) {
    if (p.socket >= 0) SocketClose(p.socket);
  }
  return 0;
}

}  // namespace orb
