// The seam under the socket layer: every socket system call of socket.cpp
// and completion_port.cpp goes through the installed SocketOps. A test
// derives from SocketOps, overrides the calls it wants to fail (a reset in
// the middle of a read, a short write, EMFILE on accept, a refused bind) and
// installs it with ScopedSocketOps; the rest keep calling the system.
//
// Each method returns what the system call returns, except that a failure
// returns -errno instead of -1 with errno set, so a replacement never touches
// errno. Addresses are passed as raw bytes and lengths (struct sockaddr).
#pragma once

#include <cstdint>

namespace platform {

class SocketOps {
 public:
  SocketOps() = default;
  SocketOps(const SocketOps&) = delete;
  SocketOps& operator=(const SocketOps&) = delete;
  virtual ~SocketOps() = default;

  // socket(2); the layer always asks for SOCK_CLOEXEC in type.
  virtual int Socket(int domain, int type, int protocol);
  virtual int Close(int fd);
  // fcntl O_NONBLOCK on or off.
  virtual int SetNonBlocking(int fd, bool on);
  virtual int Bind(int fd, const void* addr, uint32_t len);
  virtual int Listen(int fd, int backlog);
  virtual int Connect(int fd, const void* addr, uint32_t len);
  // accept4(2); *len in: room of addr, out: the address length.
  virtual int Accept(int fd, void* addr, uint32_t* len, int flags);
  // send(2) / sendto(2); flags already carry MSG_NOSIGNAL.
  virtual int64_t Send(int fd, const void* data, uint64_t len, int flags);
  virtual int64_t SendTo(int fd, const void* data, uint64_t len, int flags,
                         const void* addr, uint32_t addr_len);
  virtual int64_t Recv(int fd, void* data, uint64_t len, int flags);
  // recvmsg(2) of one buffer; *addr_len as for Accept (addr may be null);
  // *msg_flags receives the message flags (MSG_TRUNC for a cut datagram).
  virtual int64_t RecvFrom(int fd, void* data, uint64_t len, int flags, void* addr,
                           uint32_t* addr_len, int* msg_flags);
  // recvmmsg(2) over count struct mmsghdr entries, without a time-out.
  virtual int RecvMany(int fd, void* messages, uint32_t count, int flags);
  virtual int GetSockOpt(int fd, int level, int name, void* value, uint32_t* len);
  virtual int SetSockOpt(int fd, int level, int name, const void* value, uint32_t len);
  virtual int GetSockName(int fd, void* addr, uint32_t* len);
  virtual int GetPeerName(int fd, void* addr, uint32_t* len);
  virtual int Shutdown(int fd, int how);
  // poll(2) over struct pollfd entries.
  virtual int Poll(void* fds, uint64_t count, int timeout_ms);
};

// The system calls themselves.
SocketOps& SystemSocketOps();
// The ops in use. Any thread; the pointer is read atomically per call.
SocketOps& CurrentSocketOps();
// Installs ops (nullptr restores the system calls). Not owned; it must stay
// alive until it is replaced.
void SetSocketOps(SocketOps* ops);

// Installs ops for its lifetime and puts the previous ones back.
class ScopedSocketOps {
 public:
  explicit ScopedSocketOps(SocketOps* ops);
  ~ScopedSocketOps();
  ScopedSocketOps(const ScopedSocketOps&) = delete;
  ScopedSocketOps& operator=(const ScopedSocketOps&) = delete;

 private:
  SocketOps* m_previous;
};

}  // namespace platform
