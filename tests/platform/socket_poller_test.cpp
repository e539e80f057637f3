/*
 * Checks the poller with real UDP sockets on loopback: sockets are registered with a key and an
 * event mask, a datagram makes one readable, and Wait hands back socket, key and events. The tests
 * tell the watch modes apart by leaving the datagram unread and polling again with a zero timeout.
 * The last one covers Wake, which ends a wait without any socket being ready.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/socket.h"
#include "platform/socket_poller.h"
#include "platform/thread.h"

namespace {

using platform::SocketPoller;

// A UDP socket bound to a free loopback port, and a datagram sent to it.
class BoundUdp {
 public:
  BoundUdp() : m_s(platform::SocketCreate(platform::kFamilyInet, platform::kSocketDatagram)) {
    platform::SocketAddress any;
    // Port 0 lets the system choose a free port; m_addr then receives the real one, which other
    // sockets send to.
    EXPECT_EQ(0, platform::ParseNumericAddress("127.0.0.1", 0, &any));
    EXPECT_EQ(0, platform::SocketBind(m_s, any));
    EXPECT_EQ(0, platform::SocketGetLocalAddress(m_s, &m_addr));
  }
  ~BoundUdp() {
    if (m_s >= 0) platform::SocketClose(m_s);
  }
  void Close() {
    platform::SocketClose(m_s);
    // Marks the socket as closed so that the destructor does not close the same number again.
    m_s = -1;
  }
  void SendTo(const BoundUdp& to) const { ASSERT_EQ(1, platform::SocketSendTo(m_s, "x", 1, to.m_addr)); }
  // Reads until the first error and returns how many datagrams were queued. This ends only because
  // an empty socket reports an error instead of blocking.
  int32_t Drain() const {
    char byte;
    int32_t n = 0;
    while (platform::SocketRecvFrom(m_s, &byte, 1, nullptr) >= 0) ++n;
    return n;
  }
  platform::SocketHandle get() const { return m_s; }

 private:
  platform::SocketHandle m_s;
  platform::SocketAddress m_addr;
};

constexpr int32_t kBound = 5000;  // generous: the datagram is on loopback

TEST(SocketPoller, ReadinessIsReportedWithItsKeyUntilDrained) {
  SocketPoller poller;
  ASSERT_TRUE(poller.IsValid());
  BoundUdp a, b, sender;
  ASSERT_EQ(0, poller.Watch(a.get(), SocketPoller::kReadable, 7));
  // A key with its top bit set must come back unchanged, which would show up any signed conversion
  // on the way.
  ASSERT_EQ(0, poller.Watch(b.get(), SocketPoller::kReadable, 0xfffffffeu));
  SocketPoller::Ready ready[4];
  // Starts as true, so the check below proves that Wait writes false when nobody called Wake.
  bool woken = true;
  EXPECT_EQ(0, poller.Wait(0, ready, 4, &woken));
  EXPECT_FALSE(woken);

  sender.SendTo(b);
  ASSERT_EQ(1, poller.Wait(kBound, ready, 4, &woken));
  EXPECT_EQ(b.get(), ready[0].socket);
  EXPECT_EQ(0xfffffffeu, ready[0].key);
  EXPECT_EQ(SocketPoller::kReadable, ready[0].events);
  // Level-triggered: still there until read.
  ASSERT_EQ(1, poller.Wait(0, ready, 4, nullptr));
  EXPECT_EQ(1, b.Drain());
  EXPECT_EQ(0, poller.Wait(0, ready, 4, nullptr));

  // Both ready, but room for one entry: the other comes with the next wait.
  sender.SendTo(a);
  sender.SendTo(b);
  ASSERT_EQ(1, poller.Wait(kBound, ready, 1, nullptr));
  const platform::SocketHandle first = ready[0].socket;
  ASSERT_EQ(1, poller.Wait(kBound, ready, 1, nullptr));
  if (ready[0].socket == first) {
    // epoll may hand out the same ready socket again; both are still ready.
    ASSERT_EQ(2, poller.Wait(0, ready, 4, nullptr));
  }
  EXPECT_EQ(1, a.Drain());
  EXPECT_EQ(1, b.Drain());
}

TEST(SocketPoller, OneShotWatchReportsOnceUntilWatchedAgain) {
  SocketPoller poller;
  BoundUdp a, sender;
  // The datagram stays unread until the end, so only the state of the watch decides whether it is
  // reported.
  ASSERT_EQ(0, poller.Watch(a.get(), SocketPoller::kReadable | SocketPoller::kOneShot, 3));
  sender.SendTo(a);
  SocketPoller::Ready ready[2];
  ASSERT_EQ(1, poller.Wait(kBound, ready, 2, nullptr));
  EXPECT_EQ(3u, ready[0].key);
  // Still unread, yet not reported again while the watch is off.
  EXPECT_EQ(0, poller.Wait(0, ready, 2, nullptr));
  // Watching again re-arms the socket, and the datagram still queued is enough to report it
  // without a new arrival.
  ASSERT_EQ(0, poller.Watch(a.get(), SocketPoller::kReadable | SocketPoller::kOneShot, 3));
  ASSERT_EQ(1, poller.Wait(kBound, ready, 2, nullptr));
  EXPECT_EQ(1, a.Drain());
}

TEST(SocketPoller, EdgeWatchReportsEachArrivalOnceAndStaysWatched) {
  SocketPoller poller;
  BoundUdp a, sender;
  ASSERT_EQ(0, poller.Watch(a.get(), SocketPoller::kReadable | SocketPoller::kEdge, 4));
  SocketPoller::Ready ready[2];
  // Neither round reads its datagram, so the second arrival is reported while the first is still
  // queued, and Drain finds 2 at the end.
  for (int round = 0; round < 2; ++round) {
    sender.SendTo(a);
    ASSERT_EQ(1, poller.Wait(kBound, ready, 2, nullptr));
    EXPECT_EQ(4u, ready[0].key);
    // Still unread, yet reported only again once something new arrives.
    EXPECT_EQ(0, poller.Wait(0, ready, 2, nullptr));
  }
  EXPECT_EQ(2, a.Drain());
  EXPECT_EQ(0, poller.Wait(0, ready, 2, nullptr));
}

TEST(SocketPoller, WatchChangesUnwatchStopsAndAClosedSocketIsGone) {
  SocketPoller poller;
  BoundUdp a, sender;
  SocketPoller::Ready ready[2];
  // An idle UDP socket can always send.
  ASSERT_EQ(0, poller.Watch(a.get(), SocketPoller::kReadable | SocketPoller::kWritable, 1));
  ASSERT_EQ(1, poller.Wait(0, ready, 2, nullptr));
  EXPECT_EQ(SocketPoller::kWritable, ready[0].events);
  // A second Watch on the same socket replaces both mask and key: without the writable bit the
  // idle socket goes quiet, and the next report carries key 2.
  ASSERT_EQ(0, poller.Watch(a.get(), SocketPoller::kReadable, 2));
  EXPECT_EQ(0, poller.Wait(0, ready, 2, nullptr));

  sender.SendTo(a);
  ASSERT_EQ(1, poller.Wait(kBound, ready, 2, nullptr));
  EXPECT_EQ(2u, ready[0].key);
  ASSERT_EQ(0, poller.Unwatch(a.get()));
  EXPECT_EQ(0, poller.Wait(0, ready, 2, nullptr));

  ASSERT_EQ(0, poller.Watch(a.get(), SocketPoller::kReadable, 3));
  // Kept because Close sets the stored handle to -1, while Unwatch has to be tried with the old
  // number.
  const platform::SocketHandle closed = a.get();
  a.Close();
  EXPECT_EQ(0, poller.Wait(0, ready, 2, nullptr));
  EXPECT_EQ(0, poller.Unwatch(closed)) << "a closed socket is no longer watched";
  EXPECT_LT(poller.Watch(-1, SocketPoller::kReadable, 0), 0);
}

TEST(SocketPoller, WakeEndsAnEndlessWaitAndWakeUpsBeforeAWaitCountAsOne) {
  SocketPoller poller;
  SocketPoller::Ready ready[2];
  // Starts at a value the test does not expect from Wait, so the 0 below must come from the
  // thread.
  std::atomic<int> result{-100};
  std::atomic<bool> woken{false};
  platform::Thread waiter;
  ASSERT_EQ(0, waiter.Start([&] {
    bool w = false;
    result = poller.Wait(SocketPoller::kInfinite, ready, 2, &w);
    woken = w;
  }));
  platform::SleepMs(20);  // let it block; the result does not depend on it
  poller.Wake();
  // The thread writes to locals captured by reference, so it has to finish before they are read or
  // go out of scope.
  waiter.Join();
  EXPECT_EQ(0, result.load());
  EXPECT_TRUE(woken.load());

  poller.Wake();
  poller.Wake();
  bool w = false;
  // The two calls to Wake merge into one: this wait reports it and uses it up, and the next one
  // returns with w false.
  EXPECT_EQ(0, poller.Wait(kBound, ready, 2, &w));
  EXPECT_TRUE(w);
  EXPECT_EQ(0, poller.Wait(0, ready, 2, &w));
  EXPECT_FALSE(w);
}

}  // namespace
