// The completion port: every started operation completes exactly once, with
// its bytes or its error, also when its socket is closed under it; several
// threads wait at once; sockets are known by key, not by descriptor.
#include "platform/completion_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback_util.h"
#include "platform/socket_ops.h"

namespace {

using namespace platform;
using netest::ConnectPair;
using netest::Listener;

class CompletionPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, port.Create(64)); }

  // The next completion, failing the test after 5 s.
  Completion Next() {
    Completion c;
    EXPECT_EQ(CompletionPort::kWaitCompleted, port.Wait(&c, 5000));
    return c;
  }
  // A datagram socket bound to loopback and tied to key; its address in *addr.
  // With peer, it takes datagrams from that address only, so that a stray
  // datagram of another test on this machine cannot pass for one of ours.
  int32_t AssociateDatagram(uint32_t key, SocketAddress* addr, const SocketAddress* peer = nullptr) {
    ParseNumericAddress("127.0.0.1", 0, addr);
    SocketHandle s = SocketCreate(kFamilyInet, kSocketDatagram);
    if (SocketBind(s, *addr) != 0 || SocketGetLocalAddress(s, addr) != 0) return -1;
    if (peer != nullptr && SocketConnect(s, *peer) != 0) return -1;
    return port.Associate(s, key, true);
  }
  void ExpectNothingMore() {
    Completion c;
    EXPECT_EQ(CompletionPort::kWaitTimedOut, port.Wait(&c, 50)) << "key " << c.key;
  }

  CompletionPort port;
};

struct BufferOp : CompletionOperation {
  uint8_t data[256] = {0};
  BufferOp() {
    buffer = data;
    length = sizeof(data);
  }
};

TEST_F(CompletionPortTest, ReceiveThenPeerCloseCompletesWithBytesThenZero) {
  Listener l;
  SocketHandle c, s;
  ConnectPair(l, kFamilyInet, &c, &s);
  ASSERT_EQ(0, port.Associate(s, 7, false));
  BufferOp op;
  ASSERT_EQ(0, port.StartRecv(7, &op));
  EXPECT_EQ(-kWsaEAlready, port.StartRecv(7, &op));
  ASSERT_EQ(4, SocketSend(c, "ping", 4));
  Completion done = Next();
  EXPECT_EQ(7u, done.key);
  EXPECT_EQ(&op, done.op);
  EXPECT_EQ(kCompletionRecv, op.kind);
  EXPECT_EQ(4, done.bytes);
  EXPECT_EQ(0, done.error);
  EXPECT_EQ(0, std::memcmp(op.data, "ping", 4));

  ASSERT_EQ(0, port.StartRecv(7, &op));
  SocketClose(c);
  done = Next();
  EXPECT_EQ(0, done.bytes);
  EXPECT_EQ(0, done.error);
  ExpectNothingMore();
  EXPECT_EQ(0, port.CloseSocket(7));
  EXPECT_EQ(-kWsaENotSock, port.CloseSocket(7));
}

TEST_F(CompletionPortTest, ClosingTheSocketFailsEachStartedOperationOnce) {
  Listener l;
  SocketHandle c, s;
  ConnectPair(l, kFamilyInet, &c, &s);
  // A listener with an accept and a connection with a receive, both pending.
  SocketHandle ls = SocketCreate(kFamilyInet, kSocketStream);
  SocketAddress any;
  ASSERT_EQ(0, ParseNumericAddress("127.0.0.1", 0, &any));
  ASSERT_EQ(0, SocketBind(ls, any));
  ASSERT_EQ(0, SocketListen(ls, 4));
  ASSERT_EQ(0, port.Associate(ls, 1, false));
  ASSERT_EQ(0, port.Associate(s, 2, false));
  BufferOp accept_op, recv_op;
  ASSERT_EQ(0, port.StartAccept(1, &accept_op));
  ASSERT_EQ(0, port.StartRecv(2, &recv_op));

  ASSERT_EQ(0, port.CloseSocket(1));
  ASSERT_EQ(0, port.CloseSocket(2));
  std::map<uint32_t, Completion> seen;
  for (int i = 0; i < 2; ++i) {
    const Completion done = Next();
    EXPECT_EQ(kWsaOperationAborted, done.error);
    EXPECT_TRUE(seen.emplace(done.key, done).second);
  }
  EXPECT_EQ(&accept_op, seen[1].op);
  EXPECT_EQ(kInvalidSocket, accept_op.accepted);
  EXPECT_EQ(&recv_op, seen[2].op);
  // Bytes that arrive now reach nobody: the socket is gone with its key.
  SocketSend(c, "late", 4);
  ExpectNothingMore();
  EXPECT_EQ(-kWsaENotSock, port.StartRecv(2, &recv_op));
  SocketClose(c);
}

TEST_F(CompletionPortTest, AcceptHandsOverTheSocketAndPeer) {
  Listener l;
  // The listener's socket becomes the port's: give it a fresh one.
  SocketHandle ls = l.s;
  l.s = kInvalidSocket;
  ASSERT_EQ(0, port.Associate(ls, 3, false));
  BufferOp op;
  ASSERT_EQ(0, port.StartAccept(3, &op));
  SocketHandle c = SocketCreate(kFamilyInet, kSocketStream);
  SocketConnect(c, l.addr);
  const Completion done = Next();
  EXPECT_EQ(3u, done.key);
  EXPECT_EQ(0, done.error);
  ASSERT_GE(op.accepted, 0);
  SocketAddress local;
  ASSERT_EQ(0, SocketGetLocalAddress(c, &local));
  EXPECT_EQ(AddressPort(local), AddressPort(op.address));
  SocketClose(op.accepted);
  SocketClose(c);
}

TEST_F(CompletionPortTest, ConnectCompletesWithSuccessOrTheRefusal) {
  Listener l;
  struct Case {
    int32_t port;
    int32_t error;
  } cases[] = {{l.Port(), 0}, {netest::ClosedPort(), kWsaEConnRefused}};
  uint32_t key = 10;
  for (const Case& k : cases) {
    SocketAddress to;
    ASSERT_EQ(0, ParseNumericAddress("127.0.0.1", k.port, &to));
    ASSERT_EQ(0, port.Associate(SocketCreate(kFamilyInet, kSocketStream), key, false));
    BufferOp op;
    ASSERT_EQ(0, port.StartConnect(key, to, &op));
    const Completion done = Next();
    EXPECT_EQ(key, done.key);
    EXPECT_EQ(kCompletionConnect, op.kind);
    EXPECT_EQ(k.error, done.error) << "port " << k.port;
    ExpectNothingMore();
    port.CloseSocket(key++);
  }
}

TEST_F(CompletionPortTest, DatagramsCarryTheSenderAndOversizeIsCut) {
  SocketAddress a_addr;
  ASSERT_EQ(0, AssociateDatagram(4, &a_addr));
  SocketHandle b = SocketCreate(kFamilyInet, kSocketDatagram);
  BufferOp op;
  ASSERT_EQ(0, port.StartRecv(4, &op));
  ASSERT_EQ(5, SocketSendTo(b, "hello", 5, a_addr));
  Completion done = Next();
  EXPECT_EQ(5, done.bytes);
  SocketAddress b_addr;
  ASSERT_EQ(0, SocketGetLocalAddress(b, &b_addr));
  EXPECT_EQ(AddressPort(b_addr), AddressPort(op.address));

  std::vector<uint8_t> big(1000, 'q');
  ASSERT_EQ(0, port.StartRecv(4, &op));
  ASSERT_EQ(1000, SocketSendTo(b, big.data(), 1000, a_addr));
  done = Next();
  EXPECT_EQ(kWsaEMsgSize, done.error);
  EXPECT_EQ(256, done.bytes);
  EXPECT_EQ('q', op.data[255]);

  // A datagram send to the operation's address.
  BufferOp send_op;
  std::memcpy(send_op.data, "back", 4);
  send_op.length = 4;
  send_op.address = b_addr;
  ASSERT_EQ(0, port.StartSend(4, &send_op));
  done = Next();
  EXPECT_EQ(4, done.bytes);
  char buf[8];
  ASSERT_TRUE(netest::WaitFor(b, kPollIn) & kPollIn);
  EXPECT_EQ(4, SocketRecvFrom(b, buf, sizeof(buf), nullptr));
  SocketClose(b);
}

TEST_F(CompletionPortTest, SendToAPeerThatDoesNotReadCompletesWhenItDrains) {
  Listener l;
  SocketHandle c, s;
  ConnectPair(l, kFamilyInet, &c, &s);
  SocketSetOption(s, kSocketSendBuffer, 4096);
  SocketSetOption(c, kSocketRecvBuffer, 4096);
  // Fill both buffers until the socket would block.
  std::vector<uint8_t> chunk(65536, 'x');
  size_t sent = 0;
  for (int32_t r; (r = SocketSend(s, chunk.data(), static_cast<int32_t>(chunk.size()))) > 0;)
    sent += static_cast<size_t>(r);
  ASSERT_EQ(0, port.Associate(s, 5, false));
  CompletionOperation op;
  op.buffer = chunk.data();
  op.length = static_cast<int32_t>(chunk.size());
  ASSERT_EQ(0, port.StartSend(5, &op));
  ExpectNothingMore();  // nobody reads: nothing can complete
  std::vector<uint8_t> sink(1 << 20);
  Completion done;
  size_t received = 0;
  int32_t got = CompletionPort::kWaitTimedOut;
  for (int i = 0; i < 500 && got != CompletionPort::kWaitCompleted; ++i) {
    for (int32_t r; (r = SocketRecv(c, sink.data(), static_cast<int32_t>(sink.size()))) > 0;)
      received += static_cast<size_t>(r);
    got = port.Wait(&done, 10);
  }
  ASSERT_EQ(CompletionPort::kWaitCompleted, got);
  EXPECT_GT(done.bytes, 0);
  EXPECT_LE(done.bytes, op.length);  // a short write is a short completion
  EXPECT_GT(received, 0u);
  port.CloseSocket(5);
  SocketClose(c);
}

TEST_F(CompletionPortTest, WaitersShareTheQueueAndCloseReleasesThemAfterTheLast) {
  constexpr int kWaiters = 4;
  constexpr int kPackets = 400;
  std::atomic<int> received{0};
  std::vector<int> keys_seen(kPackets, 0);
  std::mutex seen_lock;
  std::vector<std::thread> waiters;
  for (int w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&] {
      Completion c;
      while (port.Wait(&c, -1) == CompletionPort::kWaitCompleted) {
        std::lock_guard<std::mutex> lock(seen_lock);
        ++keys_seen[c.key];
        ++received;
      }
    });
  }
  std::vector<CompletionOperation> ops(kPackets);
  for (int i = 0; i < kPackets; ++i) ASSERT_EQ(0, port.Post(i, i, &ops[i]));
  port.Close();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(kPackets, received.load());
  for (int i = 0; i < kPackets; ++i) EXPECT_EQ(1, keys_seen[i]) << i;
  CompletionOperation late;
  EXPECT_EQ(-kWsaOperationAborted, port.Post(1, 0, &late));
  Completion c;
  EXPECT_EQ(CompletionPort::kWaitClosed, port.Wait(&c, 0));
}

TEST_F(CompletionPortTest, ClosingThePortFailsStartedOperations) {
  Listener l;
  SocketHandle c, s;
  ConnectPair(l, kFamilyInet, &c, &s);
  ASSERT_EQ(0, port.Associate(s, 9, false));
  BufferOp op;
  ASSERT_EQ(0, port.StartRecv(9, &op));
  port.Close();
  const Completion done = Next();
  EXPECT_EQ(kWsaOperationAborted, done.error);
  EXPECT_EQ(-kWsaOperationAborted, port.StartRecv(9, &op));
  Completion none;
  EXPECT_EQ(CompletionPort::kWaitClosed, port.Wait(&none, 1000));
  SocketClose(c);
}

TEST_F(CompletionPortTest, AReusedDescriptorIsKnownByItsNewKey) {
  Listener l;
  SocketHandle c1, s1;
  ConnectPair(l, kFamilyInet, &c1, &s1);
  ASSERT_EQ(0, port.Associate(s1, 20, false));
  BufferOp op1;
  ASSERT_EQ(0, port.StartRecv(20, &op1));
  SocketSend(c1, "old", 3);  // readiness for the old key, maybe not handled yet
  port.CloseSocket(20);
  EXPECT_EQ(kWsaOperationAborted, Next().error);

  SocketHandle c2, s2;
  ConnectPair(l, kFamilyInet, &c2, &s2);
  // Linux gives the lowest free descriptor: one end has the old number.
  ASSERT_TRUE(c2 == s1 || s2 == s1);
  if (c2 == s1) std::swap(c2, s2);
  ASSERT_EQ(0, port.Associate(s2, 21, false));
  BufferOp op2;
  ASSERT_EQ(0, port.StartRecv(21, &op2));
  SocketSend(c2, "new", 3);
  const Completion done = Next();
  EXPECT_EQ(21u, done.key);
  EXPECT_EQ(&op2, done.op);
  EXPECT_EQ(0, std::memcmp(op2.data, "new", 3));
  ExpectNothingMore();
  SocketClose(c1);
  SocketClose(c2);
}

// A waiter gets back what its own thread started and finished at once; what
// it still holds when it goes is handed to the other waiters.
TEST_F(CompletionPortTest, AWaitersOwnCompletionsComeBackToItAndOutliveIt) {
  SocketHandle b = SocketCreate(kFamilyInet, kSocketDatagram);
  SocketAddress b_addr;
  ParseNumericAddress("127.0.0.1", 0, &b_addr);
  ASSERT_EQ(0, SocketBind(b, b_addr));
  ASSERT_EQ(0, SocketGetLocalAddress(b, &b_addr));
  SocketAddress a_addr;
  ASSERT_EQ(0, AssociateDatagram(8, &a_addr, &b_addr));
  for (const char* d : {"d1", "d2", "d3"}) ASSERT_EQ(2, SocketSendTo(b, d, 2, a_addr));
  BufferOp op;
  {
    CompletionPort::Waiter waiter(port);
    Completion done;
    for (const char* expected : {"d1", "d2"}) {
      ASSERT_EQ(0, port.StartRecv(8, &op));
      ASSERT_EQ(CompletionPort::kWaitCompleted, port.Wait(&done, 5000, &waiter));
      EXPECT_EQ(2, done.bytes);
      EXPECT_EQ(0, std::memcmp(op.data, expected, 2));
    }
    // The socket is known to be readable: this completes at once and waits
    // in the waiter's hand.
    ASSERT_EQ(0, port.StartRecv(8, &op));
  }
  const Completion last = Next();
  EXPECT_EQ(&op, last.op);
  EXPECT_EQ(0, std::memcmp(op.data, "d3", 2));
  // Drained: the next receive waits for a new datagram, then gets it.
  ASSERT_EQ(0, port.StartRecv(8, &op));
  ExpectNothingMore();
  ASSERT_EQ(2, SocketSendTo(b, "d4", 2, a_addr));
  EXPECT_EQ(&op, Next().op);
  EXPECT_EQ(0, std::memcmp(op.data, "d4", 2));
  SocketClose(b);
}

// A waiter that returns one completion and stays away with it (a long
// handler) holds nothing else back: readiness that comes meanwhile, and a
// completion it left in the port as it went, reach another waiter.
TEST_F(CompletionPortTest, AWaiterBusyWithOneCompletionHoldsBackNothingElse) {
  constexpr uint32_t kHeld = 40, kCloser = 41, kLeft1 = 42, kLeft2 = 43;
  constexpr int kKeys = 4;
  Listener l(kFamilyInet, 8);
  SocketHandle clients[kKeys];
  BufferOp ops[kKeys];
  for (int i = 0; i < kKeys; ++i) {
    SocketHandle s;
    ConnectPair(l, kFamilyInet, &clients[i], &s);
    ASSERT_EQ(0, port.Associate(s, kHeld + i, false));
    ASSERT_EQ(0, port.StartRecv(kHeld + i, &ops[i]));
  }
  std::atomic<int> completions[kKeys] = {};
  std::atomic<int> holding{0};
  std::atomic<bool> release{false};
  auto until = [](const std::function<bool()>& pred) {
    for (int i = 0; i < 10000 && !pred(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      CompletionPort::Waiter waiter(port);
      Completion c;
      while (port.Wait(&c, -1, &waiter) == CompletionPort::kWaitCompleted) {
        if (c.key < kHeld || c.key >= kHeld + kKeys) continue;
        ++completions[c.key - kHeld];
        if (c.key == kCloser && c.error == 0) {
          // Both cancellations come back to this thread: it returns one
          // and leaves the other to the port.
          port.CloseSocket(kLeft1);
          port.CloseSocket(kLeft2);
          continue;
        }
        // The first thread to see a cancellation stays away with it too.
        int first = 1;
        if (c.key == kHeld ? holding.exchange(1) == 0 : holding.compare_exchange_strong(first, 2)) {
          while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
  }
  // The workers stay away until released, whatever the checks find.
  EXPECT_EQ(1, SocketSend(clients[0], "h", 1));
  EXPECT_TRUE(until([&] { return holding.load() == 1; }));
  // The held thread took the readiness and is away: another one watches.
  EXPECT_EQ(1, SocketSend(clients[1], "c", 1));
  // The closer's thread holds the first cancellation; the second reaches
  // the third thread.
  EXPECT_TRUE(until([&] { return completions[2].load() + completions[3].load() == 2; }));
  EXPECT_EQ(2, holding.load());
  release = true;
  port.Close();
  for (std::thread& t : workers) t.join();
  for (int i = 0; i < kKeys; ++i) EXPECT_EQ(1, completions[i].load()) << i;
  for (SocketHandle c : clients) SocketClose(c);
}

// Fails the calls a test names, for errors loopback cannot make on demand.
class FailingOps : public SocketOps {
 public:
  std::atomic<int> recv_error{0};
  std::atomic<int> accept_error{0};
  int64_t Recv(int fd, void* data, uint64_t len, int flags) override {
    if (recv_error != 0) return -recv_error;
    return SocketOps::Recv(fd, data, len, flags);
  }
  int Accept(int fd, void* addr, uint32_t* len, int flags) override {
    if (accept_error != 0) return -accept_error;
    return SocketOps::Accept(fd, addr, len, flags);
  }
};

TEST_F(CompletionPortTest, SystemFailuresCompleteTheOperationWithTheirNumber) {
  FailingOps ops;
  ScopedSocketOps installed(&ops);
  Listener l;
  SocketHandle c, s;
  ConnectPair(l, kFamilyInet, &c, &s);
  ASSERT_EQ(0, port.Associate(s, 30, false));
  BufferOp op;
  ops.recv_error = ECONNRESET;  // a reset in the middle of a read
  ASSERT_EQ(0, port.StartRecv(30, &op));
  SocketSend(c, "data", 4);
  Completion done = Next();
  EXPECT_EQ(kWsaEConnReset, done.error);
  EXPECT_EQ(0, done.bytes);

  SocketHandle ls = l.s;
  l.s = kInvalidSocket;
  ASSERT_EQ(0, port.Associate(ls, 31, false));
  ops.accept_error = EMFILE;
  ASSERT_EQ(0, port.StartAccept(31, &op));
  SocketHandle c2 = SocketCreate(kFamilyInet, kSocketStream);
  SocketConnect(c2, l.addr);
  done = Next();
  EXPECT_EQ(31u, done.key);
  EXPECT_EQ(kWsaEMFile, done.error);
  EXPECT_EQ(kInvalidSocket, op.accepted);
  SocketClose(c);
  SocketClose(c2);
}

// Many sockets, several waiters, closes racing with arriving data: every
// started receive is accounted for exactly once.
TEST_F(CompletionPortTest, StressEveryStartedReceiveCompletesOnce) {
  constexpr int kSockets = 32;
  constexpr int kRounds = 20;
  Listener l(kFamilyInet, 64);
  std::vector<SocketHandle> clients(kSockets);
  std::vector<BufferOp> ops(kSockets);
  std::atomic<int> started{0}, completed{0};
  std::vector<std::atomic<int>> outstanding(kSockets);
  std::atomic<bool> bad{false};

  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      Completion c;
      while (port.Wait(&c, -1) == CompletionPort::kWaitCompleted) {
        if (--outstanding[c.key] != 0) bad = true;
        ++completed;
        // Received bytes: start the next receive; an end or a cancel: stop.
        if (c.error == 0 && c.bytes > 0) {
          ++outstanding[c.key];
          ++started;
          if (port.StartRecv(c.key, c.op) != 0) {
            --outstanding[c.key];
            --started;
          }
        }
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kSockets; ++i) {
      SocketHandle s;
      ConnectPair(l, kFamilyInet, &clients[i], &s);
      ASSERT_EQ(0, port.Associate(s, i, false));
      ++outstanding[i];
      ++started;
      ASSERT_EQ(0, port.StartRecv(i, &ops[i]));
      SocketSend(clients[i], "abc", 3);
    }
    for (int i = 0; i < kSockets; ++i) {
      if (i % 2 == 0) SocketClose(clients[i]);  // peer end or our close, racing
      port.CloseSocket(i);
      if (i % 2 != 0) SocketClose(clients[i]);
    }
    // Wait until this round's operations are all back before reusing ops.
    for (int spin = 0; spin < 5000 && completed.load() != started.load(); ++spin)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(started.load(), completed.load()) << "round " << round;
  }
  port.Close();
  for (std::thread& t : workers) t.join();
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(started.load(), completed.load());
}

}  // namespace
