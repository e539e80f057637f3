// The platform socket layer: the error table, addresses and the resolver,
// TCP and UDP over loopback on both families, and the seam that lets a test
// make the system calls fail.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "loopback_util.h"
#include "platform/socket.h"
#include "platform/socket_ops.h"

namespace {

using namespace platform;

// Pins the errno to Winsock mapping row by row. Some rows share a result on purpose: EPIPE and
// ECONNRESET both give 10054, and EMFILE and ENFILE both give 10024, so a caller has one code to
// test for each pair.
TEST(SocketError, MapsErrnoToWindowsSocketsNumbers) {
  struct Case {
    int err;
    int32_t wsa;
  } cases[] = {
      {0, 0},
      {EADDRINUSE, 10048},
      {EAGAIN, 10035},
      {EWOULDBLOCK, 10035},
      {EINPROGRESS, 10036},
      {EMSGSIZE, 10040},
      {EADDRNOTAVAIL, 10049},
      {ENETUNREACH, 10051},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ENOBUFS, 10055},
      {ENOTCONN, 10057},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {EHOSTUNREACH, 10065},
      {EMFILE, 10024},
      {ENFILE, 10024},
      {EINVAL, 10022},
      {EBADF, 10009},
      {ENOTSOCK, 10038},
      {ECANCELED, 995},
      {EDOM, EDOM},  // not a socket error: passed through, below 10000
  };
  for (const Case& c : cases) EXPECT_EQ(c.wsa, WsaFromErrno(c.err)) << "errno " << c.err;
  EXPECT_STREQ("kWsaEAddrInUse", WsaErrorName(10048));
  // An unknown code gives an empty string rather than null, so the name can be streamed or
  // compared without a check.
  EXPECT_STREQ("", WsaErrorName(4242));
}

// The count belongs to the process and may already be above zero here, so the test checks the
// change from its starting value, and pairs each startup with a cleanup to leave the count as it
// was.
TEST(SocketStartup, CountsUsersPerProcess) {
  const int32_t before = SocketStartupCount();
  EXPECT_EQ(0, SocketStartup());
  EXPECT_EQ(0, SocketStartup());
  EXPECT_EQ(before + 2, SocketStartupCount());
  EXPECT_EQ(0, SocketCleanup());
  EXPECT_EQ(0, SocketCleanup());
  EXPECT_EQ(before, SocketStartupCount());
  // One cleanup too many is an error only when nobody else holds a startup. With a nonzero
  // starting count the extra call would take away another user's reference, so it is skipped.
  if (before == 0) {
    EXPECT_EQ(-kWsaNotInitialised, SocketCleanup());
  }
}

TEST(SocketAddressText, NumericTextAndPortByFamily) {
  struct Case {
    const char* host;
    int32_t port;
    int32_t family;
    const char* text;
  } cases[] = {
      {"127.0.0.1", 8080, kFamilyInet, "127.0.0.1"},
      {"::1", 554, kFamilyInet6, "::1"},
      {"fe80::1:2", 65535, kFamilyInet6, "fe80::1:2"},
      {"10.1.2.3", 0, kFamilyInet, "10.1.2.3"},
  };
  for (const Case& c : cases) {
    SocketAddress addr;
    ASSERT_EQ(0, ParseNumericAddress(c.host, c.port, &addr)) << c.host;
    EXPECT_EQ(c.family, AddressFamily(addr));
    char text[kHostTextSize];
    // The port starts at -7, which is no valid port, so the row with port 0 shows that zero was
    // really written and not just left over.
    int32_t port = -7;
    ASSERT_EQ(0, AddressToText(addr, text, sizeof(text), &port));
    EXPECT_STREQ(c.text, text);
    EXPECT_EQ(c.port, port);
    EXPECT_EQ(c.port, AddressPort(addr));
  }
}

TEST(SocketAddressText, RefusesRoomTooSmallAndLeavesPortOfOtherFamilies) {
  SocketAddress addr;
  ASSERT_EQ(0, ParseNumericAddress("192.168.100.200", 1, &addr));
  // The text needs 15 characters and a terminator, 16 bytes in all, and only 8 are offered. The
  // call has to fail before it writes anything: both the buffer and the port keep their old
  // contents.
  char small[8] = "xxxxxxx";
  int32_t port = -7;
  EXPECT_EQ(-1, AddressToText(addr, small, sizeof(small), &port));
  EXPECT_STREQ("xxxxxxx", small);
  EXPECT_EQ(-7, port);

  // A local (AF_UNIX) address has no port: the port output stays untouched.
  SocketAddress local;
  ClearAddress(&local);
  const sa_family_t unix_family = AF_UNIX;
  // The address is built by hand: the family goes into the first bytes of the raw storage, and the
  // length then covers the family and two more bytes.
  std::memcpy(local.bytes, &unix_family, sizeof(unix_family));
  local.length = sizeof(sa_family_t) + 2;
  EXPECT_EQ(-1, AddressPort(local));
  char text[kHostTextSize] = "";
  // Either outcome of turning a local address into text is accepted. Only on success is there
  // something to check, namely that the port still holds -7 from above.
  if (AddressToText(local, text, sizeof(text), &port) == 0) {
    EXPECT_EQ(-7, port);
  }
}

TEST(SocketResolve, NamesNumbersAndFailures) {
  SocketAddress addr;
  // With no family asked for, the literal decides: a dotted address gives IPv4 and, below, a colon
  // form gives IPv6.
  ASSERT_EQ(0, ResolveAddress("127.0.0.1", 99, kFamilyUnspec, kSocketStream, &addr));
  EXPECT_EQ(kFamilyInet, AddressFamily(addr));
  EXPECT_EQ(99, AddressPort(addr));
  ASSERT_EQ(0, ResolveAddress("::1", 98, kFamilyUnspec, kSocketDatagram, &addr));
  EXPECT_EQ(kFamilyInet6, AddressFamily(addr));
  // A null host is valid when the family is named; the result still carries that family and the
  // port.
  ASSERT_EQ(0, ResolveAddress(nullptr, 97, kFamilyInet6, kSocketStream, &addr));
  EXPECT_EQ(kFamilyInet6, AddressFamily(addr));
  EXPECT_EQ(97, AddressPort(addr));

  SocketAddress untouched;
  ASSERT_EQ(0, ParseNumericAddress("10.0.0.1", 5, &untouched));
  const SocketAddress copy = untouched;
  // The .invalid top-level domain is reserved and does not resolve, so this fails with or without
  // a network. The output must keep its old bytes, which the memcmp below checks for both failing
  // calls.
  EXPECT_LT(ResolveAddress("no-such-host.invalid", 1, kFamilyUnspec, kSocketStream, &untouched),
            0);
  // The numeric parser does no name lookup, so even localhost is refused.
  EXPECT_LT(ParseNumericAddress("localhost", 1, &untouched), 0);
  EXPECT_EQ(0, std::memcmp(&copy, &untouched, sizeof(copy)));
}

using netest::ConnectPair;
using netest::Listener;
using netest::WaitFor;

// The parameter is the address family. Each TEST_P below runs once for IPv4 and once for IPv6
// through the instantiation further down.
class SocketFamilyTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(SocketFamilyTest, TcpRoundTripPeekAndOrderlyClose) {
  const int32_t family = GetParam();
  Listener l(family);
  // Nobody has connected yet, so accept reports would-block at once instead of waiting; the
  // listener is expected to be non-blocking.
  EXPECT_EQ(-kWsaEWouldBlock, SocketAccept(l.s, nullptr));
  SocketHandle c = kInvalidSocket, s = kInvalidSocket;
  ConnectPair(l, family, &c, &s);

  EXPECT_EQ(5, SocketSend(c, "hello", 5));
  ASSERT_TRUE(WaitFor(s, kPollIn) & kPollIn);
  char buf[16] = {0};
  // Peeking leaves the byte in the queue, so the next read still returns all 5 bytes starting with
  // 'h'.
  EXPECT_EQ(1, SocketRecv(s, buf, 1, kSocketPeek));
  EXPECT_EQ('h', buf[0]);
  EXPECT_EQ(5, SocketRecv(s, buf, sizeof(buf)));
  EXPECT_EQ(0, std::memcmp(buf, "hello", 5));
  // An empty queue on an open connection is would-block. This must stay distinct from the 0 that
  // marks the peer's orderly close further down.
  EXPECT_EQ(-kWsaEWouldBlock, SocketRecv(s, buf, sizeof(buf)));

  SocketAddress local, peer;
  ASSERT_EQ(0, SocketGetLocalAddress(c, &local));
  ASSERT_EQ(0, SocketGetPeerAddress(s, &peer));
  EXPECT_EQ(AddressPort(local), AddressPort(peer));

  EXPECT_EQ(0, SocketClose(c));
  ASSERT_TRUE(WaitFor(s, kPollIn) & (kPollIn | kPollHup));
  EXPECT_EQ(0, SocketRecv(s, buf, sizeof(buf)));
  // The peer is gone: a send fails with an error code and raises no SIGPIPE
  // (the test process would die otherwise).
  int32_t rc = 0;
  // The first send after the peer closed can still succeed, because the kernel learns of the
  // closed end only from the reset that comes back. The loop waits for that error between sends
  // and gives up after 100 tries. EPIPE and ECONNRESET map to the same code, so the check below
  // holds for whichever the kernel reports.
  for (int i = 0; i < 100 && rc >= 0; ++i) {
    rc = SocketSend(s, "x", 1);
    if (rc >= 0) WaitFor(s, kPollErr);
  }
  EXPECT_EQ(-kWsaEConnReset, rc);
  SocketClose(s);
}

TEST_P(SocketFamilyTest, CloseWithResetIsAResetAtThePeer) {
  const int32_t family = GetParam();
  Listener l(family);
  SocketHandle c = kInvalidSocket, s = kInvalidSocket;
  ConnectPair(l, family, &c, &s);
  EXPECT_EQ(5, SocketSend(s, "hello", 5));
  EXPECT_EQ(0, SocketCloseWithReset(s));
  ASSERT_TRUE(WaitFor(c, kPollIn) & (kPollIn | kPollHup | kPollErr));
  char buf[16] = {0};
  // Not the orderly end (0): the bytes the peer has not read are dropped too.
  int32_t rc = SocketRecv(c, buf, sizeof(buf));
  // If the five bytes are handed over before the reset is noticed, rc is 5 and the second read
  // must report the reset. An rc of 0 would skip this read and fail the check, which tells a reset
  // from an orderly close.
  if (rc > 0) rc = SocketRecv(c, buf, sizeof(buf));
  EXPECT_EQ(-kWsaEConnReset, rc);
  EXPECT_EQ(-kWsaENotSock, SocketCloseWithReset(kInvalidSocket));
  SocketClose(c);
}

TEST_P(SocketFamilyTest, UdpDatagramsAndOversizeIsReportedWithItsLength) {
  const int32_t family = GetParam();
  const char* host = family == kFamilyInet6 ? "::1" : "127.0.0.1";
  SocketAddress a_addr, b_addr;
  ASSERT_EQ(0, ParseNumericAddress(host, 0, &a_addr));
  b_addr = a_addr;
  SocketHandle a = SocketCreate(family, kSocketDatagram);
  SocketHandle b = SocketCreate(family, kSocketDatagram);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Both sockets bind to port 0 and let the system choose. The real ports are known only after
  // SocketGetLocalAddress has overwritten the two addresses, so that has to come before any send.
  ASSERT_EQ(0, SocketBind(a, a_addr));
  ASSERT_EQ(0, SocketBind(b, b_addr));
  ASSERT_EQ(0, SocketGetLocalAddress(a, &a_addr));
  ASSERT_EQ(0, SocketGetLocalAddress(b, &b_addr));

  char big[2000];
  std::memset(big, 'z', sizeof(big));
  ASSERT_EQ(3, SocketSendTo(b, "abc", 3, a_addr));
  ASSERT_EQ(2000, SocketSendTo(b, big, sizeof(big), a_addr));

  char buf[1500];
  SocketAddress from;
  int32_t full = 0;
  ASSERT_TRUE(WaitFor(a, kPollIn) & kPollIn);
  EXPECT_EQ(3, SocketRecvFrom(a, buf, sizeof(buf), &from, 0, &full));
  EXPECT_EQ(3, full);
  EXPECT_EQ(AddressPort(b_addr), AddressPort(from));
  ASSERT_TRUE(WaitFor(a, kPollIn) & kPollIn);
  // The 2000-byte datagram does not fit into 1500 bytes. The call returns the size error, yet it
  // fills the buffer to its last byte, index 1499, and puts the full length of 2000 into the last
  // output.
  EXPECT_EQ(-kWsaEMsgSize, SocketRecvFrom(a, buf, sizeof(buf), &from, 0, &full));
  EXPECT_EQ(2000, full);
  EXPECT_EQ('z', buf[1499]);
  // The 500 bytes that did not fit are gone with their datagram, so the queue is now empty. The
  // sender address may be null when it is not wanted.
  EXPECT_EQ(-kWsaEWouldBlock, SocketRecvFrom(a, buf, sizeof(buf), nullptr));
  SocketClose(a);
  SocketClose(b);
}

INSTANTIATE_TEST_SUITE_P(Loopback, SocketFamilyTest, ::testing::Values(kFamilyInet, kFamilyInet6),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           // Names the runs by family, so a failure reads IPv4 or IPv6 instead of
                           // an index.
                           return std::string(info.param == kFamilyInet ? "IPv4" : "IPv6");
                         });

TEST(SocketTcp, BindOnTakenPortIsAddressInUseAndRefusedConnectIsReported) {
  Listener l(kFamilyInet);
  SocketHandle other = SocketCreate(kFamilyInet, kSocketStream);
  // The listener still holds this address while the second socket tries to bind to it.
  EXPECT_EQ(-kWsaEAddrInUse, SocketBind(other, l.addr));
  SocketClose(other);

  // A port with no listener: the connect is refused, at once or through the
  // pending error.
  SocketAddress closed_port;
  ASSERT_EQ(0, ParseNumericAddress("127.0.0.1", netest::ClosedPort(), &closed_port));
  SocketHandle c = SocketCreate(kFamilyInet, kSocketStream);
  int32_t rc = SocketConnect(c, closed_port);
  // A non-blocking connect may only have started. The outcome then shows up as writability or an
  // error and is read from the socket's pending error, which is a positive code: 10061 is negated
  // to -10061 so that both paths meet in the same check.
  if (rc == -kWsaEInProgress) {
    ASSERT_TRUE(WaitFor(c, kPollOut) & (kPollOut | kPollErr));
    int32_t pending = 0;
    ASSERT_EQ(0, SocketGetOption(c, kSocketError, &pending));
    rc = -pending;
  }
  EXPECT_EQ(-kWsaEConnRefused, rc);
  SocketClose(c);
}

TEST(SocketOptions, BuffersReuseAndReadOnlyError) {
  SocketHandle s = SocketCreate(kFamilyInet, kSocketStream);
  ASSERT_GE(s, 0);
  int32_t v = -1;
  EXPECT_EQ(0, SocketSetOption(s, kSocketReuseAddress, 1));
  EXPECT_EQ(0, SocketGetOption(s, kSocketReuseAddress, &v));
  EXPECT_EQ(1, v);
  EXPECT_EQ(0, SocketSetOption(s, kSocketSendBuffer, 65536));
  EXPECT_EQ(0, SocketGetOption(s, kSocketSendBuffer, &v));
  EXPECT_GE(v, 65536);  // Linux doubles the value asked for
  EXPECT_EQ(0, SocketSetOption(s, kSocketRecvBuffer, 32768));
  EXPECT_EQ(0, SocketGetOption(s, kSocketRecvBuffer, &v));
  EXPECT_GE(v, 32768);
  // The pending error can be read but not set, so setting it is refused as an unsupported option.
  EXPECT_EQ(-kWsaENoProtoOpt, SocketSetOption(s, kSocketError, 0));
  EXPECT_EQ(0, SocketClose(s));
  // A handle that was open and is now closed gives the bad-descriptor error, while the invalid
  // handle value gives not-a-socket. Nothing may open a descriptor between the close and this
  // call, or the number could be in use again.
  EXPECT_EQ(-kWsaEBadF, SocketGetOption(s, kSocketError, &v));
  EXPECT_EQ(-kWsaENotSock, SocketClose(kInvalidSocket));
}

// Records the flags of every send and fails the calls a test names.
class ScriptedOps : public SocketOps {
 public:
  std::atomic<int> send_flags{-1};
  // The failure fields hold a positive errno, which the overrides return negated in place of
  // making the system call; 0 lets the call through.
  std::atomic<int> recv_failure{0};
  std::atomic<int> interrupts_left{0};
  std::atomic<int> bind_failure{0};

  int64_t Send(int fd, const void* data, uint64_t len, int flags) override {
    send_flags = flags;
    // Counts down one simulated interruption per call and reaches the real send only at zero.
    if (interrupts_left > 0) {
      --interrupts_left;
      return -EINTR;
    }
    return SocketOps::Send(fd, data, len, flags);
  }
  int64_t SendTo(int fd, const void* data, uint64_t len, int flags, const void* addr,
                 uint32_t addr_len) override {
    send_flags = flags;
    return SocketOps::SendTo(fd, data, len, flags, addr, addr_len);
  }
  int64_t Recv(int fd, void* data, uint64_t len, int flags) override {
    if (recv_failure != 0) return -recv_failure;
    return SocketOps::Recv(fd, data, len, flags);
  }
  int Bind(int fd, const void* addr, uint32_t len) override {
    if (bind_failure != 0) return -bind_failure;
    return SocketOps::Bind(fd, addr, len);
  }
};

TEST(SocketSeam, EverySendCarriesNoSignalAndFailuresAreMapped) {
  ScriptedOps ops;
  // Declared after ops and before the listener, so on leaving the test the listener goes first,
  // then this installation, and ops outlives both.
  ScopedSocketOps installed(&ops);
  Listener l(kFamilyInet);
  SocketHandle c = kInvalidSocket, s = kInvalidSocket;
  ConnectPair(l, kFamilyInet, &c, &s);

  ops.interrupts_left = 2;  // an interrupted send is retried
  // With two interruptions scripted, the first two attempts return -EINTR and the third sends, so
  // the caller sees just the 2 bytes.
  EXPECT_EQ(2, SocketSend(c, "ok", 2));
  EXPECT_NE(0, ops.send_flags & MSG_NOSIGNAL);
  // Cleared so that the flag left by the TCP send cannot satisfy the check on the datagram send.
  ops.send_flags = 0;
  SocketHandle u = SocketCreate(kFamilyInet, kSocketDatagram);
  EXPECT_EQ(2, SocketSendTo(u, "ok", 2, l.addr));  // nobody listens for UDP there
  EXPECT_NE(0, ops.send_flags & MSG_NOSIGNAL);
  SocketClose(u);

  // The scripted failure is returned before the kernel is asked, so the two bytes sent above stay
  // queued and are read once the failure is switched off.
  ops.recv_failure = ECONNRESET;
  char buf[4];
  EXPECT_EQ(-kWsaEConnReset, SocketRecv(s, buf, sizeof(buf)));
  ops.recv_failure = 0;
  ASSERT_TRUE(WaitFor(s, kPollIn) & kPollIn);
  EXPECT_EQ(2, SocketRecv(s, buf, sizeof(buf)));

  ops.bind_failure = EACCES;
  SocketHandle b = SocketCreate(kFamilyInet, kSocketStream);
  // The address is taken by the listener, so a real bind would report address in use. Getting the
  // access error shows that the scripted result was used.
  EXPECT_EQ(-kWsaEAcces, SocketBind(b, l.addr));
  SocketClose(b);
  SocketClose(c);
  SocketClose(s);
}

TEST(SocketPoll, TimesOutAndIgnoresNegativeEntries) {
  SocketHandle s = SocketCreate(kFamilyInet, kSocketDatagram);
  // The second entry has the invalid handle and must be skipped, neither failing the call nor
  // adding to the count: the result is 0 on timeout and 1 once the first entry is ready.
  SocketPollEntry entries[2] = {{s, kPollIn, 0}, {kInvalidSocket, kPollIn, 0}};
  EXPECT_EQ(0, SocketPoll(entries, 2, 20));
  entries[0].events = kPollOut;  // an unconnected datagram socket is writable
  EXPECT_EQ(1, SocketPoll(entries, 2, 1000));
  EXPECT_EQ(kPollOut, entries[0].revents);
  // No entries and a zero timeout is a valid call that returns 0 at once.
  EXPECT_EQ(0, SocketPoll(nullptr, 0, 0));
  SocketClose(s);
}

}  // namespace
