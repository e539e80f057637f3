// Serves the sockets of up to 1024 RTP sessions with one wait per round:
// the UDP variant (transport 0 sessions) reads datagrams straight into
// pooled packets, paces sends and sends receiver reports; the TCP variant
// (transport 1, the private framing) lets each socket object read and write.
// CRTPThread runs rounds for ever.
//
// Lock: the caller's (or a null one). A round holds it, and every delivery
// of the round runs inside it, so a session may be removed only between
// rounds. RemoveSession waits for the round; TryRemoveSession does not: a
// thread that a host data callback may wait on (the media road's worker,
// when the host closes its stream from inside the callback) uses it and
// tries again later on busy, so nothing waits in a circle. For the same
// reason AddSession never waits for a round on another thread: it takes the
// slot at once, and the round's thread places the session when its round
// ends (a host may open a stream from inside a data callback).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "axapi/c_new_mutex.h"
#include "axapi/thread_base.h"
#include "platform/critical_section.h"
#include "platform/socket_set.h"
#include "rtp/packet_pool.h"

class CRTPSession;

class CRTPServerBase {
 public:
  static constexpr int32_t kMaxSessions = 1024;
  static constexpr int32_t kBusy = 1;  // TryRemoveSession: a round runs

  // lock may be null (a CNullMutex is made); one reference is held.
  CRTPServerBase(CNewMutex* lock, bool tcp);
  virtual ~CRTPServerBase();
  CRTPServerBase(const CRTPServerBase&) = delete;
  CRTPServerBase& operator=(const CRTPServerBase&) = delete;

  // Any thread. The first free slot, or -1 when all 1024 are taken. While
  // a round runs on another thread the session is served from the next
  // round on.
  virtual int32_t AddSession(CRTPSession* session);
  // Any thread but the round's. 0 once the server no longer touches the
  // session; -1 for a bad or empty slot.
  virtual int32_t RemoveSession(int32_t slot);
  // As RemoveSession without waiting: kBusy while a round runs on another
  // thread (nothing changed). From inside a round's delivery it removes at
  // once; the round then leaves the session alone.
  int32_t TryRemoveSession(int32_t slot);
  // Any thread. Rebuilds the socket sets (after a session's sockets changed).
  virtual int32_t Rebuild();
  // The serving thread. One round: 0 when it did something, 1 when idle.
  virtual int32_t Poll();
  // The receive thread's round: as Poll, but a UDP round with no time-out
  // of its own waits up to waitMs for a datagram, so the thread wakes at
  // once for one instead of sleeping through. True when the round was idle
  // without having waited (the thread then sleeps).
  bool PollOrWait(int32_t waitMs);
  virtual int32_t SetTimeout(int32_t seconds, int32_t microseconds);

  int32_t GetSessionCount() const { return m_sessionCount; }
  int32_t GetSocketCount() const { return m_readSet.Count(); }
  bool IsTcp() const { return m_tcp; }

 private:
  struct Pending {
    int32_t slot;
    CRTPSession* session;
  };

  // Round lock held: the additions that met a round are served from now.
  void PlacePendingLocked();
  // m_slotLock held: the first slot neither served nor pending, taken; -1.
  int32_t TakeSlotLocked();
  void RebuildLocked();
  void RemoveLocked(int32_t slot);
  int32_t PollUdp();
  int32_t PollTcp();
  // The slot still holds session (a delivery may have removed it).
  bool StillServed(int32_t slot, const CRTPSession* session) const {
    return m_sessions[slot] == session;
  }

  CPacketPoolUser m_poolUser;
  CNewMutex* m_lock;
  platform::CriticalSection m_roundLock;  // held through a round and by removals
  int32_t m_pollSec = 0;
  int32_t m_pollUsec = 0;
  CRTPSession* m_sessions[kMaxSessions] = {};
  int32_t m_sessionCount = 0;
  int32_t m_highestIndex = -1;  // largest slot ever used; -1 for none
  platform::SocketSet m_readSet;
  platform::SocketSet m_writeSet;
  int32_t m_highestHandle = -1;  // -1: no socket
  const bool m_tcp;
  // Which slots are taken (served or pending) and the additions waiting for
  // the round's thread. Taken after m_roundLock, never before it.
  platform::CriticalSection m_slotLock;
  bool m_slotTaken[kMaxSessions] = {};
  std::vector<Pending> m_pending;
  std::atomic<bool> m_hasPending{false};
};

namespace Qovra {

class CRTPThread : public ThreadBase {
 public:
  static constexpr uint32_t kIdleSleepMs = 5;

  // server is not owned; it outlives the thread.
  explicit CRTPThread(CRTPServerBase* server) : m_server(server) {}
  ~CRTPThread() override;

  // One round; an idle thread sleeps (or waits for a datagram) 5 ms. -1
  // ends the thread (no server).
  int Run();
  int Process() override { return Run(); }

 private:
  CRTPServerBase* m_server;
};

}  // namespace Qovra

// Any thread. The next even local RTP port: 4588, 4590, ..., 65532, then
// 4588 again.
uint32_t RtpLocalPortAlloc();
