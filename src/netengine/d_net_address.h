// Address helpers of the socket engine and the reachability probe. They keep
// no state and may run on any thread at once.
#pragma once

#include <cstdint>

#include "platform/socket_address.h"

namespace orb {

// Room of a numeric host text and its NUL.
constexpr int32_t kNetHostTextSize = platform::kHostTextSize;

// host and port into *out (the first address the resolver gives, any
// family; the port stored for IPv4 and IPv6). 0, or -1 with *out untouched.
int32_t DNetResolveAddress(const char* host, int32_t port, platform::SocketAddress* out);
// Numeric host text of addr into host (hostSize bytes, at most 46 needed)
// and, when port is given and the family is IPv4 or IPv6, its port in host
// order. 0, or -1 with no port written.
int32_t DNetAddressToText(const platform::SocketAddress& addr, char* host, int32_t hostSize,
                          int32_t* port);

// One entry of the probe.
struct DNetTestAddr {
  char host[kNetHostTextSize];  // numeric address or name, NUL-terminated
  int32_t port;
  uint8_t reachable;  // written by the probe: 1 when a connection was made
};

// Starts a TCP connect to every entry at once and waits up to 3 s, until one
// of them is established. Refused connects are dropped from the wait (they
// never count), so a fast refusal does not hide a slower reachable server.
// An entry whose host does not resolve is 0 and does not delay the call.
// 0, or -1 for a negative count or null entries (with a positive count).
// Blocks its caller for up to 3 s.
int32_t DNetTestConnect(DNetTestAddr* entries, int32_t count);

}  // namespace orb
