#include <gtest/gtest.h>

#include <string>

#include "platform/socket.h"
#include "platform/socket_poller.h"

namespace {

platform::SocketHandle BoundLoopbackUdp(platform::SocketAddress* addr) {
  const platform::SocketHandle s = platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram);
  platform::SocketAddress any;
  EXPECT_EQ(0, platform::ParseNumericAddress("127.0.0.1", 0, &any));
  EXPECT_EQ(0, platform::SocketBind(s, any));
  EXPECT_EQ(0, platform::SocketGetLocalAddress(s, addr));
  return s;
}

// Several datagrams in one call, each with its length and source; a long one
// is reported cut; fewer than asked means the socket is empty.
TEST(SocketRecvMany, TakesWhatWaitsInOneCallAndTellsCutDatagrams) {
  platform::SocketAddress to;
  platform::SocketAddress fromAddr;
  const platform::SocketHandle rx = BoundLoopbackUdp(&to);
  const platform::SocketHandle tx = BoundLoopbackUdp(&fromAddr);
  char areas[4][8];
  platform::RecvSlot slots[4];
  for (int i = 0; i < 4; ++i) slots[i] = {areas[i], 8, 0, {}};
  EXPECT_EQ(-platform::kWsaEWouldBlock, platform::SocketRecvMany(rx, slots, 4));

  ASSERT_EQ(3, platform::SocketSendTo(tx, "one", 3, to));
  ASSERT_EQ(11, platform::SocketSendTo(tx, "much longer", 11, to));
  ASSERT_EQ(2, platform::SocketSendTo(tx, "hi", 2, to));
  // All three are on loopback at once; wait until the last can be seen.
  platform::SocketPoller poller;
  ASSERT_EQ(0, poller.Watch(rx, platform::SocketPoller::kReadable, 0));
  platform::SocketPoller::Ready ready[1];
  ASSERT_EQ(1, poller.Wait(5000, ready, 1, nullptr));

  ASSERT_EQ(3, platform::SocketRecvMany(rx, slots, 4));
  EXPECT_EQ(3, slots[0].length);
  EXPECT_EQ("one", std::string(areas[0], 3));
  EXPECT_EQ(-platform::kWsaEMsgSize, slots[1].length);
  EXPECT_EQ("much lon", std::string(areas[1], 8));
  EXPECT_EQ(2, slots[2].length);
  EXPECT_EQ("hi", std::string(areas[2], 2));
  EXPECT_EQ(platform::AddressPort(fromAddr), platform::AddressPort(slots[2].from));
  EXPECT_EQ(-platform::kWsaEWouldBlock, platform::SocketRecvMany(rx, slots, 4));
  EXPECT_EQ(-platform::kWsaEInval, platform::SocketRecvMany(rx, slots, 0));
  platform::SocketClose(rx);
  platform::SocketClose(tx);
}

}  // namespace
