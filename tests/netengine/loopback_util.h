// Loopback helpers of the socket tests: a listener on an ephemeral port,
// a connected pair, and a bounded wait for readiness.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/socket.h"

namespace netest {

inline const char* LoopbackHost(int32_t family) {
  return family == platform::kFamilyInet6 ? "::1" : "127.0.0.1";
}

// Polls one socket for up to 5 s; the ready flags, or 0 / the negated error.
inline int32_t WaitFor(platform::SocketHandle s, int16_t events) {
  platform::SocketPollEntry e{s, events, 0};
  const int32_t r = platform::SocketPoll(&e, 1, 5000);
  return r == 1 ? e.revents : r;
}

// A listening socket on an ephemeral loopback port of the family.
struct Listener {
  platform::SocketHandle s = platform::kInvalidSocket;
  platform::SocketAddress addr;
  explicit Listener(int32_t family = platform::kFamilyInet, int32_t backlog = 16) {
    EXPECT_EQ(0, platform::ParseNumericAddress(LoopbackHost(family), 0, &addr));
    s = platform::SocketCreate(family, platform::kSocketStream);
    EXPECT_GE(s, 0);
    EXPECT_EQ(0, platform::SocketBind(s, addr));
    EXPECT_EQ(0, platform::SocketListen(s, backlog));
    EXPECT_EQ(0, platform::SocketGetLocalAddress(s, &addr));
  }
  ~Listener() { platform::SocketClose(s); }
  int32_t Port() const { return platform::AddressPort(addr); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

// Connects a client to the listener and accepts it: both ends non-blocking.
inline void ConnectPair(const Listener& l, int32_t family, platform::SocketHandle* client,
                        platform::SocketHandle* server) {
  using namespace platform;
  *client = SocketCreate(family, kSocketStream);
  ASSERT_GE(*client, 0);
  const int32_t rc = SocketConnect(*client, l.addr);
  ASSERT_TRUE(rc == 0 || rc == -kWsaEInProgress) << rc;
  ASSERT_TRUE(WaitFor(*client, kPollOut) & kPollOut);
  int32_t pending = -1;
  ASSERT_EQ(0, SocketGetOption(*client, kSocketError, &pending));
  ASSERT_EQ(0, pending);
  ASSERT_TRUE(WaitFor(l.s, kPollIn) & kPollIn);
  SocketAddress peer;
  *server = SocketAccept(l.s, &peer);
  ASSERT_GE(*server, 0);
  EXPECT_EQ(family, AddressFamily(peer));
}

// A loopback port with nobody listening. Its socket stays bound, never
// listening, for the life of the test program: a connection to it is
// refused, and neither a parallel test nor the kernel's choice of a source
// port (a self-connection) can take the port in the meantime.
inline int32_t ClosedPort(int32_t family = platform::kFamilyInet) {
  using namespace platform;
  SocketAddress any;
  EXPECT_EQ(0, ParseNumericAddress(LoopbackHost(family), 0, &any));
  SocketHandle probe = SocketCreate(family, kSocketStream);
  EXPECT_EQ(0, SocketBind(probe, any));
  EXPECT_EQ(0, SocketGetLocalAddress(probe, &any));
  static std::vector<SocketHandle> held;
  held.push_back(probe);
  return AddressPort(any);
}

}  // namespace netest
