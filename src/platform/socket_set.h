// Socket sets with the Windows fd_set semantics the socket objects rely on:
// a count and an array of up to 4096 sockets, any descriptor value. Adding a
// socket that is already there, or adding to a full set, does nothing.
// SocketSelect waits on them with poll(), so descriptors above 1023 are fine.
#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace platform {

constexpr int32_t kSocketSetCapacity = 4096;

class SocketSet {
 public:
  SocketSet() = default;

  void Zero() { m_count = 0; }
  // False when the socket was already in the set, the set is full or the
  // socket is negative; the set is unchanged then.
  bool Add(SocketHandle s);
  void Remove(SocketHandle s);
  bool Contains(SocketHandle s) const;
  int32_t Count() const { return m_count; }
  SocketHandle At(int32_t i) const { return m_sockets[i]; }
  // Drops the sockets for which keep(socket) is false, keeping the order.
  template <class Keep>
  void Filter(Keep keep) {
    int32_t kept = 0;
    for (int32_t i = 0; i < m_count; ++i) {
      if (keep(m_sockets[i])) m_sockets[kept++] = m_sockets[i];
    }
    m_count = kept;
  }

 private:
  int32_t m_count = 0;
  SocketHandle m_sockets[kSocketSetCapacity];
};

// Time-out of SocketSelect, as a timeval.
struct SelectTimeout {
  int32_t seconds;
  int32_t microseconds;
};

// select() as Windows Sockets has it. Any set may be null. Each set keeps only
// its ready sockets, in their order. Readable: data, a closed peer, a pending
// accept or a pending error (the receive reports it). Writable: room to send,
// a finished connect, or a pending error. Error set: a pending error (a failed
// connect shows here). Returns the total of ready entries over the three sets
// (a socket in two sets counts twice), 0 when the time-out passed (the sets
// are then empty), or the negated error: -kWsaEInval when all sets are empty
// or null, -kWsaENotSock when a socket is not open. A null timeout waits
// without limit; a time-out below a millisecond is rounded up to one.
int32_t SocketSelect(SocketSet* read, SocketSet* write, SocketSet* except,
                     const SelectTimeout* timeout);

}  // namespace platform
