/*
 * Translates the layer's socket calls into SocketOps calls and their results back into Windows
 * Sockets numbers. A call fetches the table through CurrentSocketOps, gets a count or a negated
 * errno, and passes it through FromSystem. Accept, send and receive calls repeat while
 * interrupted, and SocketPoll does so against a deadline, so EINTR does not reach their callers.
 * Addresses travel as raw bytes plus a length that the system call fills in. The only state kept
 * here is the start-up counter, which the socket calls do not consult.
 */
#include "platform/socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>

#include "platform/socket_ops.h"

namespace platform {

// SocketPoll passes its entries on unconverted, so size, field offsets and flag values must match
// pollfd; a mismatch stops the build.
static_assert(sizeof(SocketPollEntry) == sizeof(pollfd), "poll entry layout");
static_assert(offsetof(SocketPollEntry, events) == offsetof(pollfd, events), "poll entry layout");
static_assert(offsetof(SocketPollEntry, revents) == offsetof(pollfd, revents), "poll entry layout");
static_assert(kPollIn == POLLIN && kPollOut == POLLOUT && kPollErr == POLLERR &&
                  kPollHup == POLLHUP && kPollInvalid == POLLNVAL,
              "poll flags");

namespace {

std::atomic<int32_t> g_startup_count{0};

// A system result (>= 0, or -errno) as a layer result.
int32_t FromSystem(int64_t r) {
  // Counts are 64-bit below and 32-bit here; a larger one is capped rather than wrapped into a
  // negative number that would read as an error.
  if (r >= 0) return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
  // The sign flips twice: -EAGAIN becomes EAGAIN for the lookup, and the resulting 10035 is
  // returned as -10035.
  return -WsaFromErrno(static_cast<int>(-r));
}

int RecvFlags(int32_t flags) { return (flags & kSocketPeek) != 0 ? MSG_PEEK : 0; }

// Maps an option to its setsockopt level and name. A value outside the enum returns false and
// leaves both outputs as they were.
bool OptionLevel(SocketOption option, int* level, int* name) {
  switch (option) {
    case kSocketReuseAddress:
      *level = SOL_SOCKET, *name = SO_REUSEADDR;
      return true;
    case kSocketSendBuffer:
      *level = SOL_SOCKET, *name = SO_SNDBUF;
      return true;
    case kSocketRecvBuffer:
      *level = SOL_SOCKET, *name = SO_RCVBUF;
      return true;
    case kSocketError:
      *level = SOL_SOCKET, *name = SO_ERROR;
      return true;
    case kSocketNoDelay:
      *level = IPPROTO_TCP, *name = TCP_NODELAY;
      return true;
    case kSocketKeepAlive:
      *level = SOL_SOCKET, *name = SO_KEEPALIVE;
      return true;
    case kSocketBroadcast:
      *level = SOL_SOCKET, *name = SO_BROADCAST;
      return true;
    case kSocketV6Only:
      *level = IPPROTO_IPV6, *name = IPV6_V6ONLY;
      return true;
  }
  return false;
}

// getsockname or getpeername into out; out is untouched on failure.
int32_t QueryAddress(int (SocketOps::*query)(int, void*, uint32_t*), SocketHandle s,
                     SocketAddress* out) {
  if (out == nullptr) return -kWsaEFault;
  SocketAddress addr;
  ClearAddress(&addr);
  // In: the room available. Out: the length the system stored, which becomes the address length.
  uint32_t len = sizeof(addr.bytes);
  const int r = (CurrentSocketOps().*query)(s, addr.bytes, &len);
  if (r < 0) return FromSystem(r);
  addr.length = static_cast<int32_t>(len);
  *out = addr;
  return 0;
}

}  // namespace

int32_t SocketStartup() {
  g_startup_count.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

int32_t SocketCleanup() {
  int32_t count = g_startup_count.load(std::memory_order_acquire);
  do {
    // A failed exchange reloads count, so this test runs again on the fresh value. With a count of
    // 1 and two threads cleaning up, one takes it to 0 and the other gets the error; it never
    // drops below zero.
    if (count <= 0) return -kWsaNotInitialised;
  } while (!g_startup_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
  return 0;
}

int32_t SocketStartupCount() { return g_startup_count.load(std::memory_order_acquire); }

int32_t SocketCreate(int32_t family, int32_t type, bool non_blocking) {
  // Any type other than datagram is created as a stream socket.
  int sys_type = type == kSocketDatagram ? SOCK_DGRAM : SOCK_STREAM;
  sys_type |= SOCK_CLOEXEC;
  if (non_blocking) sys_type |= SOCK_NONBLOCK;
  const int protocol = type == kSocketDatagram ? IPPROTO_UDP : IPPROTO_TCP;
  return FromSystem(CurrentSocketOps().Socket(SystemFamily(family), sys_type, protocol));
}

int32_t SocketClose(SocketHandle s) {
  if (s < 0) return -kWsaENotSock;
  // Linux closes the descriptor even when close reports EINTR; never retry.
  const int r = CurrentSocketOps().Close(s);
  return r == -EINTR ? 0 : FromSystem(r);
}

int32_t SocketCloseWithReset(SocketHandle s) {
  if (s < 0) return -kWsaENotSock;
  // Linger switched on with zero seconds: close then discards unsent data and resets the
  // connection.
  const struct linger abort_on_close = {1, 0};
  // The result is ignored on purpose of the close that follows: the handle is released even if the
  // option could not be set.
  CurrentSocketOps().SetSockOpt(s, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof(abort_on_close));
  return SocketClose(s);
}

int32_t SocketSetNonBlocking(SocketHandle s, bool on) {
  return FromSystem(CurrentSocketOps().SetNonBlocking(s, on));
}

int32_t SocketBind(SocketHandle s, const SocketAddress& addr) {
  return FromSystem(CurrentSocketOps().Bind(s, addr.bytes, static_cast<uint32_t>(addr.length)));
}

int32_t SocketListen(SocketHandle s, int32_t backlog) {
  return FromSystem(CurrentSocketOps().Listen(s, backlog));
}

int32_t SocketConnect(SocketHandle s, const SocketAddress& addr) {
  return FromSystem(
      CurrentSocketOps().Connect(s, addr.bytes, static_cast<uint32_t>(addr.length)));
}

int32_t SocketAccept(SocketHandle s, SocketAddress* peer) {
  SocketAddress local;
  SocketAddress* out = peer != nullptr ? peer : &local;
  ClearAddress(out);
  uint32_t len = sizeof(out->bytes);
  int r;
  do {
    // The flags are given here because on Linux an accepted socket does not inherit them from the
    // listener.
    r = CurrentSocketOps().Accept(s, out->bytes, &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (r == -EINTR);
  // On failure the peer address stays cleared, with no length taken over.
  if (r >= 0) out->length = static_cast<int32_t>(len);
  return FromSystem(r);
}

int32_t SocketShutdown(SocketHandle s, int32_t how) {
  // Any value other than 0 or 1 shuts down both sides.
  const int sys_how = how == 0 ? SHUT_RD : (how == 1 ? SHUT_WR : SHUT_RDWR);
  return FromSystem(CurrentSocketOps().Shutdown(s, sys_how));
}

int32_t SocketSend(SocketHandle s, const void* data, int32_t len) {
  if (len < 0) return -kWsaEInval;
  int64_t r;
  do {
    r = CurrentSocketOps().Send(s, data, static_cast<uint64_t>(len), MSG_NOSIGNAL);
  } while (r == -EINTR);
  return FromSystem(r);
}

int32_t SocketSendTo(SocketHandle s, const void* data, int32_t len, const SocketAddress& to) {
  if (len < 0) return -kWsaEInval;
  // An address without a length is refused before the system call, as there is nowhere to send to.
  if (to.length <= 0) return -kWsaEDestAddrReq;
  int64_t r;
  do {
    r = CurrentSocketOps().SendTo(s, data, static_cast<uint64_t>(len), MSG_NOSIGNAL, to.bytes,
                                  static_cast<uint32_t>(to.length));
  } while (r == -EINTR);
  return FromSystem(r);
}

int32_t SocketRecv(SocketHandle s, void* data, int32_t len, int32_t flags) {
  if (len < 0) return -kWsaEInval;
  int64_t r;
  do {
    r = CurrentSocketOps().Recv(s, data, static_cast<uint64_t>(len), RecvFlags(flags));
  } while (r == -EINTR);
  return FromSystem(r);
}

int32_t SocketRecvFrom(SocketHandle s, void* data, int32_t len, SocketAddress* from,
                       int32_t flags, int32_t* datagram_length) {
  if (len < 0) return -kWsaEInval;
  SocketAddress local;
  SocketAddress* out = from != nullptr ? from : &local;
  ClearAddress(out);
  uint32_t addr_len = sizeof(out->bytes);
  int msg_flags = 0;
  int64_t r;
  // MSG_TRUNC makes the result the datagram's full length, so a cut datagram
  // is told from one that just filled the buffer.
  do {
    r = CurrentSocketOps().RecvFrom(s, data, static_cast<uint64_t>(len),
                                    RecvFlags(flags) | MSG_TRUNC, out->bytes, &addr_len,
                                    &msg_flags);
  } while (r == -EINTR);
  if (r < 0) return FromSystem(r);
  out->length = static_cast<int32_t>(addr_len);
  // Stored before the length check, so the caller learns the size even when the datagram was cut.
  // With len 100 and a datagram of 150 bytes, r is 150, this becomes 150 and the call returns
  // -kWsaEMsgSize.
  if (datagram_length != nullptr) *datagram_length = FromSystem(r);
  if ((msg_flags & MSG_TRUNC) != 0 || r > len) return -kWsaEMsgSize;
  return FromSystem(r);
}

int32_t SocketRecvMany(SocketHandle s, RecvSlot* slots, int32_t count) {
  if (slots == nullptr || count < 1) return -kWsaEInval;
  // The arrays below have a fixed size, so a request for 100 is served as 64 and the remaining
  // slots are not touched.
  if (count > kRecvManyLimit) count = kRecvManyLimit;
  mmsghdr messages[kRecvManyLimit];
  iovec areas[kRecvManyLimit];
  // Only the headers in use are cleared; this also leaves their control-data fields null.
  std::memset(messages, 0, sizeof(mmsghdr) * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    ClearAddress(&slots[i].from);
    areas[i].iov_base = slots[i].data;
    // A negative capacity would turn into a huge size_t, so it counts as no room.
    areas[i].iov_len = static_cast<size_t>(slots[i].capacity < 0 ? 0 : slots[i].capacity);
    // The system writes the data and the sender straight into the caller's slots, so the slots
    // must stay in place during the call.
    messages[i].msg_hdr.msg_name = slots[i].from.bytes;
    messages[i].msg_hdr.msg_namelen = sizeof(slots[i].from.bytes);
    messages[i].msg_hdr.msg_iov = &areas[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  int r;
  do {
    // MSG_DONTWAIT keeps the call from waiting even on a socket in blocking mode.
    r = CurrentSocketOps().RecvMany(s, messages, static_cast<uint32_t>(count), MSG_DONTWAIT);
  } while (r == -EINTR);
  if (r < 0) return FromSystem(r);
  // Only the first r slots get a length. Later ones keep their old length, though their sender
  // address was already cleared.
  for (int32_t i = 0; i < r; ++i) {
    slots[i].from.length = static_cast<int32_t>(messages[i].msg_hdr.msg_namelen);
    // MSG_TRUNC is not requested here, so msg_len counts just the bytes stored and only the
    // returned flag shows a cut. A 150-byte datagram in a 100-byte area would otherwise look like
    // a full 100.
    const bool cut = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
    slots[i].length = cut ? -kWsaEMsgSize : static_cast<int32_t>(messages[i].msg_len);
  }
  return r;
}

int32_t SocketSetOption(SocketHandle s, SocketOption option, int32_t value) {
  int level = 0;
  int name = 0;
  // kSocketError has a mapping for SocketGetOption's sake, but it can't be set.
  if (!OptionLevel(option, &level, &name) || option == kSocketError) return -kWsaENoProtoOpt;
  const int v = value;
  return FromSystem(CurrentSocketOps().SetSockOpt(s, level, name, &v, sizeof(v)));
}

int32_t SocketGetOption(SocketHandle s, SocketOption option, int32_t* value) {
  int level = 0;
  int name = 0;
  if (value == nullptr) return -kWsaEFault;
  if (!OptionLevel(option, &level, &name)) return -kWsaENoProtoOpt;
  // The value is converted on the way out for kSocketError alone, since SO_ERROR yields an errno;
  // 0 in *value is not written when the query fails. Reading SO_ERROR also clears the pending
  // error in the system.
  int v = 0;
  uint32_t len = sizeof(v);
  const int r = CurrentSocketOps().GetSockOpt(s, level, name, &v, &len);
  if (r < 0) return FromSystem(r);
  *value = option == kSocketError ? WsaFromErrno(v) : v;
  return 0;
}

int32_t SocketGetLocalAddress(SocketHandle s, SocketAddress* out) {
  return QueryAddress(&SocketOps::GetSockName, s, out);
}

int32_t SocketGetPeerAddress(SocketHandle s, SocketAddress* out) {
  return QueryAddress(&SocketOps::GetPeerName, s, out);
}

int32_t SocketPoll(SocketPollEntry* entries, int32_t count, int32_t timeout_ms) {
  if (count < 0 || (entries == nullptr && count > 0)) return -kWsaEInval;
  using Clock = std::chrono::steady_clock;
  // Fixed once before the first poll, so repeated interruptions can't stretch the total wait. It
  // is not used when the time-out is negative.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int wait = timeout_ms < 0 ? -1 : timeout_ms;
  for (;;) {
    const int r = CurrentSocketOps().Poll(entries, static_cast<uint64_t>(count), wait);
    if (r != -EINTR) return FromSystem(r);
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // A 500 ms wait interrupted after 200 ms goes on with 300. Once the deadline has passed, a
      // last poll with 0 still picks up entries that are ready.
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

}  // namespace platform
