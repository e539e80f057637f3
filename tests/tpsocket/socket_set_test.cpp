/*
 * Tests the SocketSet container by itself and then SocketSelect on real loopback sockets.
 * SocketSelect rewrites the sets it is given, leaving the ready sockets in them, so a set has to
 * be filled again before the next call. Its result is the number of ready entries, 0 on a timeout
 * or a negated error code.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/socket_set.h"
#include "tp_test_util.h"

namespace {

using tp_test::Numeric;
using tp_test::RawSocket;

TEST(SocketSet, KeepsACountIgnoresDuplicatesAndStopsAtCapacity) {
  platform::SocketSet set;
  EXPECT_TRUE(set.Add(5));
  EXPECT_FALSE(set.Add(5));
  EXPECT_FALSE(set.Add(-1));
  EXPECT_EQ(1, set.Count());
  // Socket 5 is already in the set, so numbering from 10 avoids duplicates and each Add must
  // succeed until the set is full.
  for (int s = 10; set.Count() < platform::kSocketSetCapacity; ++s) ASSERT_TRUE(set.Add(s));
  EXPECT_FALSE(set.Add(1000000));
  EXPECT_FALSE(set.Contains(1000000));
  EXPECT_EQ(platform::kSocketSetCapacity, set.Count());
  set.Remove(5);
  EXPECT_FALSE(set.Contains(5));
  // Removing the first entry moves the others up, so 10 takes index 0.
  EXPECT_EQ(10, set.At(0));
  set.Zero();
  EXPECT_EQ(0, set.Count());
}

// Each set keeps its ready sockets; a socket ready in two sets counts twice.
TEST(SocketSelect, CountsReadyEntriesOverAllSets) {
  RawSocket receiver(platform::kFamilyInet, platform::kSocketDatagram);
  RawSocket idle(platform::kFamilyInet, platform::kSocketDatagram);
  // Port 0 lets the system pick a free port, which is read back below as the target of the send.
  ASSERT_EQ(0, platform::SocketBind(receiver.get(), Numeric("127.0.0.1", 0)));
  ASSERT_EQ(0, platform::SocketBind(idle.get(), Numeric("127.0.0.1", 0)));
  const char byte = 'x';
  ASSERT_EQ(1, platform::SocketSendTo(idle.get(), &byte, 1,
                                      Numeric("127.0.0.1", tp_test::SocketLocalPort(receiver.get()))));
  platform::SocketSet read;
  platform::SocketSet write;
  platform::SocketSet except;
  read.Add(idle.get());
  read.Add(receiver.get());
  write.Add(receiver.get());
  except.Add(receiver.get());
  const platform::SelectTimeout wait{10, 0};
  // The receiver has a datagram waiting and room to send, so it counts once in read and once in
  // write. The idle socket has received nothing and drops out of read.
  ASSERT_EQ(2, platform::SocketSelect(&read, &write, &except, &wait));
  EXPECT_EQ(1, read.Count());
  EXPECT_TRUE(read.Contains(receiver.get()));
  EXPECT_TRUE(write.Contains(receiver.get()));
  EXPECT_EQ(0, except.Count());
}

TEST(SocketSelect, TimesOutWithEmptySetsAndRefusesClosedSockets) {
  RawSocket quiet(platform::kFamilyInet, platform::kSocketDatagram);
  ASSERT_EQ(0, platform::SocketBind(quiet.get(), Numeric("127.0.0.1", 0)));
  platform::SocketSet read;
  read.Add(quiet.get());
  const platform::SelectTimeout tiny{0, 1};
  EXPECT_EQ(0, platform::SocketSelect(&read, nullptr, nullptr, &tiny));
  EXPECT_EQ(0, read.Count());
  // The timeout above emptied the set, and a call with no socket in any set is refused instead of
  // being used as a sleep.
  EXPECT_EQ(-platform::kWsaEInval, platform::SocketSelect(&read, nullptr, nullptr, &tiny));

  // The number is saved before Close so that the set can be given a descriptor that is no longer
  // open.
  const int closed = quiet.get();
  quiet.Close();
  read.Add(closed);
  EXPECT_EQ(-platform::kWsaENotSock, platform::SocketSelect(&read, nullptr, nullptr, &tiny));
}

// A failed connect shows in the error set (what the TCP client tests first).
TEST(SocketSelect, RefusedConnectShowsInErrorSet) {
  const int port = tp_test::FreePort("127.0.0.1", platform::kSocketStream);
  RawSocket s(platform::kFamilyInet, platform::kSocketStream);
  const int r = platform::SocketConnect(s.get(), Numeric("127.0.0.1", port));
  // Select has a pending connect to report just when the call is still in progress. A system that
  // refuses at once leaves nothing to test.
  if (r != -platform::kWsaEInProgress) GTEST_SKIP() << "connect finished at once: " << r;
  platform::SocketSet except;
  except.Add(s.get());
  const platform::SelectTimeout wait{10, 0};
  EXPECT_EQ(1, platform::SocketSelect(nullptr, nullptr, &except, &wait));
  EXPECT_TRUE(except.Contains(s.get()));
}

// Descriptors past 1023 work: the set is an array, not a 1024-bit map.
TEST(SocketSelect, HandlesDescriptorsAbove1023) {
  std::vector<RawSocket> filler;
  // The system gives out the lowest free descriptor, so the fillers stay open to occupy the low
  // numbers and push the next socket past 1024.
  while (filler.empty() || filler.back().get() <= 1100) {
    filler.emplace_back(platform::kFamilyInet, platform::kSocketDatagram);
    if (filler.back().get() < 0) GTEST_SKIP() << "descriptor limit below 1100";
  }
  RawSocket high(platform::kFamilyInet, platform::kSocketDatagram);
  ASSERT_GT(high.get(), 1024);
  ASSERT_EQ(0, platform::SocketBind(high.get(), Numeric("127.0.0.1", 0)));
  const char byte = 'x';
  ASSERT_EQ(1, platform::SocketSendTo(filler[0].get(), &byte, 1,
                                      Numeric("127.0.0.1", tp_test::SocketLocalPort(high.get()))));
  platform::SocketSet read;
  // A quiet socket with a lower number sits beside the high one, so a count of 1 shows that the
  // two are told apart.
  read.Add(filler[1].get());
  read.Add(high.get());
  const platform::SelectTimeout wait{10, 0};
  EXPECT_EQ(1, platform::SocketSelect(&read, nullptr, nullptr, &wait));
  EXPECT_TRUE(read.Contains(high.get()));
}

}  // namespace
