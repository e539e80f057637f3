/*
 * Forwards each SocketOps method to its system call and turns a failure into a negative errno
 * value. One atomic pointer selects the object in use, and null stands for the system's own.
 * CurrentSocketOps reads that pointer, SetSocketOps replaces it, and ScopedSocketOps swaps it for
 * the length of a scope. Installed objects are borrowed, so they must outlive their use.
 */
#include "platform/socket_ops.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// errno is read after the call has returned, so nothing that may change errno can stand between
// the system call and this helper.
template <class R>
R OrMinusErrno(R r) {
  return r < 0 ? static_cast<R>(-errno) : r;
}

std::atomic<SocketOps*> g_ops{nullptr};

}  // namespace

int SocketOps::Socket(int domain, int type, int protocol) {
  return OrMinusErrno(::socket(domain, type, protocol));
}

int SocketOps::Close(int fd) { return OrMinusErrno(::close(fd)); }

int SocketOps::SetNonBlocking(int fd, bool on) {
  // The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
  // alone would drop others such as O_APPEND.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return -errno;
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted == flags) return 0;
  return OrMinusErrno(::fcntl(fd, F_SETFL, wanted));
}

int SocketOps::Bind(int fd, const void* addr, uint32_t len) {
  return OrMinusErrno(::bind(fd, static_cast<const sockaddr*>(addr), len));
}

int SocketOps::Listen(int fd, int backlog) { return OrMinusErrno(::listen(fd, backlog)); }

int SocketOps::Connect(int fd, const void* addr, uint32_t len) {
  return OrMinusErrno(::connect(fd, static_cast<const sockaddr*>(addr), len));
}

int SocketOps::Accept(int fd, void* addr, uint32_t* len, int flags) {
  // The length goes through a local, so *len changes only when a connection was accepted. With a
  // null len the kernel gets a null length pointer too.
  socklen_t sl = len != nullptr ? *len : 0;
  const int r = ::accept4(fd, static_cast<sockaddr*>(addr), len != nullptr ? &sl : nullptr, flags);
  if (r >= 0 && len != nullptr) *len = sl;
  return OrMinusErrno(r);
}

int64_t SocketOps::Send(int fd, const void* data, uint64_t len, int flags) {
  return OrMinusErrno(static_cast<int64_t>(::send(fd, data, len, flags)));
}

int64_t SocketOps::SendTo(int fd, const void* data, uint64_t len, int flags, const void* addr,
                          uint32_t addr_len) {
  return OrMinusErrno(static_cast<int64_t>(
      ::sendto(fd, data, len, flags, static_cast<const sockaddr*>(addr), addr_len)));
}

int64_t SocketOps::Recv(int fd, void* data, uint64_t len, int flags) {
  return OrMinusErrno(static_cast<int64_t>(::recv(fd, data, len, flags)));
}

int64_t SocketOps::RecvFrom(int fd, void* data, uint64_t len, int flags, void* addr,
                            uint32_t* addr_len, int* msg_flags) {
  // recvmsg is used with a single buffer because recvfrom cannot hand back message flags such as
  // MSG_TRUNC.
  iovec iov{data, len};
  msghdr msg;
  std::memset(&msg, 0, sizeof(msg));
  msg.msg_name = addr;
  msg.msg_namelen = (addr != nullptr && addr_len != nullptr) ? *addr_len : 0;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  const ssize_t r = ::recvmsg(fd, &msg, flags);
  // Returns before either output is written, so *addr_len and *msg_flags keep their old values on
  // failure.
  if (r < 0) return -errno;
  if (addr_len != nullptr) *addr_len = addr != nullptr ? msg.msg_namelen : 0;
  if (msg_flags != nullptr) *msg_flags = msg.msg_flags;
  return r;
}

int SocketOps::RecvMany(int fd, void* messages, uint32_t count, int flags) {
  return OrMinusErrno(::recvmmsg(fd, static_cast<mmsghdr*>(messages), count, flags, nullptr));
}

int SocketOps::GetSockOpt(int fd, int level, int name, void* value, uint32_t* len) {
  // len must not be null. It carries the room in and the size out, and a failed call leaves it as
  // it was; the two name queries below work the same way.
  socklen_t sl = *len;
  const int r = ::getsockopt(fd, level, name, value, &sl);
  if (r == 0) *len = sl;
  return OrMinusErrno(r);
}

int SocketOps::SetSockOpt(int fd, int level, int name, const void* value, uint32_t len) {
  return OrMinusErrno(::setsockopt(fd, level, name, value, len));
}

int SocketOps::GetSockName(int fd, void* addr, uint32_t* len) {
  socklen_t sl = *len;
  const int r = ::getsockname(fd, static_cast<sockaddr*>(addr), &sl);
  if (r == 0) *len = sl;
  return OrMinusErrno(r);
}

int SocketOps::GetPeerName(int fd, void* addr, uint32_t* len) {
  socklen_t sl = *len;
  const int r = ::getpeername(fd, static_cast<sockaddr*>(addr), &sl);
  if (r == 0) *len = sl;
  return OrMinusErrno(r);
}

int SocketOps::Shutdown(int fd, int how) { return OrMinusErrno(::shutdown(fd, how)); }

int SocketOps::Poll(void* fds, uint64_t count, int timeout_ms) {
  return OrMinusErrno(::poll(static_cast<pollfd*>(fds), count, timeout_ms));
}

// Built on the first call; C++ guarantees that this happens once even when several threads arrive
// together.
SocketOps& SystemSocketOps() {
  static SocketOps system_ops;
  return system_ops;
}

SocketOps& CurrentSocketOps() {
  // Pairs with the release store in SetSocketOps, so a thread that sees a new pointer also sees
  // the object as it was set up before installation.
  SocketOps* ops = g_ops.load(std::memory_order_acquire);
  return ops != nullptr ? *ops : SystemSocketOps();
}

void SetSocketOps(SocketOps* ops) { g_ops.store(ops, std::memory_order_release); }

// The exchange installs the new pointer and fetches the old one in a single step. Nested scopes
// must end in reverse order: if A is installed, then B, and A ends first, B later puts A's pointer
// back.
ScopedSocketOps::ScopedSocketOps(SocketOps* ops)
    : m_previous(g_ops.exchange(ops, std::memory_order_acq_rel)) {}

ScopedSocketOps::~ScopedSocketOps() { g_ops.store(m_previous, std::memory_order_release); }

}  // namespace platform
