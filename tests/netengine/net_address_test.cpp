// The engine's address helpers and the reachability probe.
#include "netengine/d_net_address.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine_test_util.h"

namespace {

using namespace netest;
using orb::DNetTestAddr;

DNetTestAddr Entry(const char* host, int32_t port) {
  DNetTestAddr e;
  // The zero fill supplies the terminator, since strncpy writes none when host fills the room it
  // is given.
  std::memset(&e, 0, sizeof(e));
  std::strncpy(e.host, host, sizeof(e.host) - 1);
  e.port = port;
  e.reachable = 7;  // the probe must write every entry
  return e;
}

TEST(NetAddress, ResolveAndTextBothFamilies) {
  platform::SocketAddress addr;
  ASSERT_EQ(0, orb::DNetResolveAddress("::1", 554, &addr));
  EXPECT_EQ(platform::kFamilyInet6, platform::AddressFamily(addr));
  char host[orb::kNetHostTextSize];
  int32_t port = 0;
  ASSERT_EQ(0, orb::DNetAddressToText(addr, host, sizeof(host), &port));
  EXPECT_STREQ("::1", host);
  EXPECT_EQ(554, port);
  ASSERT_EQ(0, orb::DNetResolveAddress("127.0.0.1", 80, &addr));
  ASSERT_EQ(0, orb::DNetAddressToText(addr, host, sizeof(host), nullptr));
  EXPECT_STREQ("127.0.0.1", host);
  char tiny[4];
  EXPECT_EQ(-1, orb::DNetAddressToText(addr, tiny, sizeof(tiny), &port));
  // Both a name that does not resolve and a null host must leave the output address as it was.
  const platform::SocketAddress before = addr;
  EXPECT_EQ(-1, orb::DNetResolveAddress("no-such-host.invalid", 1, &addr));
  EXPECT_EQ(-1, orb::DNetResolveAddress(nullptr, 1, &addr));
  EXPECT_EQ(0, std::memcmp(&before, &addr, sizeof(addr)));
}

TEST(NetTestConnect, CountsAndBadArguments) {
  // A count of zero succeeds even without an array, while a negative count, or a null array with a
  // positive count, is rejected. The 7 set by Entry shows that the rejected call left the entry
  // alone.
  EXPECT_EQ(0, orb::DNetTestConnect(nullptr, 0));
  DNetTestAddr e = Entry("127.0.0.1", 1);
  EXPECT_EQ(-1, orb::DNetTestConnect(&e, -1));
  EXPECT_EQ(-1, orb::DNetTestConnect(nullptr, 2));
  EXPECT_EQ(7, e.reachable);
}

// A refusal comes at once while a reachable server answers later: the
// reachable one must still count (Linux reports refusals as writable).
TEST(NetTestConnect, RefusedAndUnresolvableEntriesDoNotHideAReachableOne) {
  // Nothing here calls accept: the kernel completes the handshake from the listen backlog, which
  // is enough for a connect to succeed.
  Listener live;
  DNetTestAddr entries[] = {
      Entry("no-such-host.invalid", 80),
      Entry("127.0.0.1", ClosedPort()),
      Entry("127.0.0.1", live.Port()),
      Entry("::1", ClosedPort(platform::kFamilyInet6)),
  };
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, orb::DNetTestConnect(entries, 4));
  // The bound lies below the three-second wait of the next test, so the probe must return once
  // each entry is decided.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(0, entries[0].reachable);
  EXPECT_EQ(0, entries[1].reachable);
  EXPECT_EQ(1, entries[2].reachable);
  EXPECT_EQ(0, entries[3].reachable);
}

TEST(NetTestConnect, NothingAnsweringWaitsTheFullThreeSeconds) {
  StalledListener stalled;
  DNetTestAddr entries[] = {Entry("127.0.0.1", stalled.Port()), Entry("bad host name!", 1)};
  // The host field is read only within its room, even without a NUL.
  std::memset(entries[1].host, 'x', sizeof(entries[1].host));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, orb::DNetTestConnect(entries, 2));
  // The stalled entry alone keeps the probe waiting, and 2900 leaves 100 ms for timer rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_EQ(0, entries[0].reachable);
  EXPECT_EQ(0, entries[1].reachable);
}

}  // namespace
