// Non-blocking TCP and UDP sockets over IPv4 and IPv6. Every function
// returns 0 or a count on success and a negated Windows Sockets number
// (socket_error.h) on failure, so -10048 is an address in use and -10035 a
// call that would block, on every platform. Every send carries MSG_NOSIGNAL:
// a peer that goes away never raises SIGPIPE in the host. The system calls
// go through socket_ops.h, which a test may replace.
#pragma once

#include <cstdint>

#include "platform/socket_address.h"
#include "platform/socket_error.h"

namespace platform {

using SocketHandle = int32_t;
constexpr SocketHandle kInvalidSocket = -1;

// Start-up and clean-up are counted per process, as WSAStartup/WSACleanup:
// the first start-up and the last clean-up do the work. Both return 0;
// a clean-up without a start-up returns -kWsaNotInitialised. The socket
// calls themselves do not require a start-up.
int32_t SocketStartup();
int32_t SocketCleanup();
int32_t SocketStartupCount();

// A socket of the library family (kFamilyInet, kFamilyInet6) and type,
// close-on-exec, non-blocking unless asked otherwise. Returns the handle or
// the negated error; on failure no socket is left open.
int32_t SocketCreate(int32_t family, int32_t type, bool non_blocking = true);
int32_t SocketClose(SocketHandle s);
// Closes a stream socket so that the peer sees a reset (a zero linger time)
// rather than an orderly end; unsent bytes are dropped.
int32_t SocketCloseWithReset(SocketHandle s);
int32_t SocketSetNonBlocking(SocketHandle s, bool on);

int32_t SocketBind(SocketHandle s, const SocketAddress& addr);
int32_t SocketListen(SocketHandle s, int32_t backlog);
// 0 when connected at once; -kWsaEInProgress while a non-blocking connect
// goes on (finish it with SocketPoll for kPollOut, then kSocketError).
int32_t SocketConnect(SocketHandle s, const SocketAddress& addr);
// The accepted socket (non-blocking and close-on-exec) or the negated error;
// -kWsaEWouldBlock when nothing is waiting. peer may be null.
int32_t SocketAccept(SocketHandle s, SocketAddress* peer);
// Shutdown: how as for shutdown(2): 0 read side, 1 write side, 2 both.
int32_t SocketShutdown(SocketHandle s, int32_t how);

// Flags of the receive calls.
constexpr int32_t kSocketPeek = 1;

// Bytes sent (possibly fewer than len on a stream) or the negated error.
int32_t SocketSend(SocketHandle s, const void* data, int32_t len);
int32_t SocketSendTo(SocketHandle s, const void* data, int32_t len, const SocketAddress& to);
// Bytes received, 0 when a stream peer closed its side, or the negated error.
int32_t SocketRecv(SocketHandle s, void* data, int32_t len, int32_t flags = 0);
// One datagram. from may be null. A datagram longer than len fills the
// buffer and gives -kWsaEMsgSize, as on Windows, with its full length in
// *datagram_length when that is given (otherwise the length received).
int32_t SocketRecvFrom(SocketHandle s, void* data, int32_t len, SocketAddress* from,
                       int32_t flags = 0, int32_t* datagram_length = nullptr);

// One datagram of SocketRecvMany: the caller gives the area, the call
// fills in the rest.
struct RecvSlot {
  void* data;
  int32_t capacity;
  // Bytes received, or -kWsaEMsgSize for a datagram longer than capacity
  // (the area holds its start).
  int32_t length;
  SocketAddress from;
};
// The most datagrams one SocketRecvMany takes.
constexpr int32_t kRecvManyLimit = 64;
// The datagrams waiting on s, up to count (at most kRecvManyLimit), in one
// call (recvmmsg): the number received, at least 1, or the negated error
// (-kWsaEWouldBlock when none waits). Fewer than count means that no more
// were waiting then. Never waits.
int32_t SocketRecvMany(SocketHandle s, RecvSlot* slots, int32_t count);

enum SocketOption : int32_t {
  kSocketReuseAddress,  // SO_REUSEADDR, 0 or 1
  kSocketSendBuffer,    // SO_SNDBUF, bytes
  kSocketRecvBuffer,    // SO_RCVBUF, bytes
  kSocketError,         // SO_ERROR, read only: the pending error as a Windows Sockets number
  kSocketNoDelay,       // TCP_NODELAY, 0 or 1
  kSocketKeepAlive,     // SO_KEEPALIVE, 0 or 1
  kSocketBroadcast,     // SO_BROADCAST, 0 or 1
  kSocketV6Only,        // IPV6_V6ONLY, 0 or 1
};
int32_t SocketSetOption(SocketHandle s, SocketOption option, int32_t value);
int32_t SocketGetOption(SocketHandle s, SocketOption option, int32_t* value);

int32_t SocketGetLocalAddress(SocketHandle s, SocketAddress* out);
int32_t SocketGetPeerAddress(SocketHandle s, SocketAddress* out);

// Readiness, laid out as struct pollfd so that an array is handed to the
// system as it stands. The flag values are poll(2)'s.
struct SocketPollEntry {
  SocketHandle socket;
  int16_t events;
  int16_t revents;
};
constexpr int16_t kPollIn = 0x001;
constexpr int16_t kPollOut = 0x004;
constexpr int16_t kPollErr = 0x008;
constexpr int16_t kPollHup = 0x010;
constexpr int16_t kPollInvalid = 0x020;
// Entries whose socket is negative are ignored. Returns the number of
// entries with revents set, 0 when timeout_ms passed (-1 waits without
// limit), or the negated error. An interrupted wait is resumed with what is
// left of the time-out.
int32_t SocketPoll(SocketPollEntry* entries, int32_t count, int32_t timeout_ms);

}  // namespace platform
