// Serves the sockets of up to 1024 RTP sessions with one wait per round:
// the UDP variant (transport 0 sessions) reads datagrams straight into
// pooled packets, paces sends and sends receiver reports; the TCP variant
// (transport 1, the private framing) lets each socket object read and write.
// CRTPThread runs rounds for ever.
//
// Waiting: the sockets stay watched by a poller between rounds, so the
// receive thread blocks until one is readable, until the nearest deadline of
// a session (a paced send, a receiver report), or until a wake-up that
// adding or removing a session, a time-out change, a queued packet and Stop
// raise. An owner-set poll time-out bounds every wait; with none (0, 0) an
// idle thread sleeps until it is needed.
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
#include "platform/socket_poller.h"
#include "platform/socket_set.h"
#include "platform/thread_annotations.h"
#include "rtp/packet_pool.h"
#include "rtp/rtp_session.h"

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
  // The serving thread. One round after a wait of at most the poll
  // time-out: 0 when it did something, 1 when idle.
  virtual int32_t Poll();
  // The receive thread's round: as Poll, but the wait lasts until a socket
  // is ready, the nearest session deadline, a wake-up, or the poll time-out
  // when one is set.
  int32_t WaitAndPoll();
  // Any thread. Also wakes the receive thread, so that a shorter time-out
  // holds from now.
  virtual int32_t SetTimeout(int32_t seconds, int32_t microseconds);
  // Any thread: the current or the next wait returns at once.
  void Wake() { m_poller.Wake(); }

  int32_t GetSessionCount() const { return m_sessionCount; }
  int32_t GetSocketCount() const { return m_readSet.Count(); }
  bool IsTcp() const { return m_tcp; }

 private:
  struct Pending {
    int32_t slot;
    CRTPSession* session;
  };

  // Ready sockets fetched by one wait; more wait for the next round.
  static constexpr int32_t kMaxReady = 256;
  // The sleep between rounds when the system gave no poller.
  static constexpr uint32_t kNoPollerTickMs = 5;

  // Round lock held: the additions that met a round are served from now.
  void PlacePendingLocked();
  // m_slotLock held: the first slot neither served nor pending, taken; -1.
  int32_t TakeSlotLocked() QOVRA_REQUIRES(m_slotLock);
  // Rebuilds the sets and makes the poller watch exactly their sockets.
  void RebuildLocked();
  void RemoveLocked(int32_t slot);
  // Waits up to waitMs outside the locks, then one round under them.
  int32_t WaitThenRound(int32_t waitMs);
  // Round locks held. Marks the sockets the wait found ready, runs the
  // variant's round and computes the next deadline.
  int32_t RoundLocked(const platform::SocketPoller::Ready* ready, int32_t count);
  int32_t PollUdp(int32_t readyCount, int64_t now);
  int32_t PollTcp(int64_t now);
  // The poll time-out in whole milliseconds (rounded up); -1 for none.
  int32_t OwnerWaitMs() const;
  // The key a session's socket is watched with, and its mark's index.
  static uint32_t KeyOf(int32_t slot, int objectId) {
    return static_cast<uint32_t>(slot) * 4u + static_cast<uint32_t>(objectId - CRTPSession::kRtpClientId);
  }
  // The socket of (slot, objectId) was found readable by this round's wait.
  bool MarkedReady(int32_t slot, int objectId, platform::SocketHandle s) const {
    return s >= 0 && m_readyMark[KeyOf(slot, objectId)] == s;
  }
  // The slot still holds session (a delivery may have removed it).
  bool StillServed(int32_t slot, const CRTPSession* session) const {
    return m_sessions[slot] == session;
  }

  CPacketPoolUser m_poolUser;
  CNewMutex* m_lock;
  platform::CriticalSection m_roundLock;  // held through a round and by removals
  std::atomic<int32_t> m_pollSec{0};
  std::atomic<int32_t> m_pollUsec{0};
  platform::SocketPoller m_poller;
  // Handed to the served sessions; detached when the server goes.
  const orb::DRef<CRTPWakeUp> m_wakeUp;
  // The sockets the poller watches, as the last rebuild left them.
  std::vector<platform::SocketHandle> m_watched;
  // Per watch key, the socket the current round's wait found readable (-1).
  platform::SocketHandle m_readyMark[kMaxSessions * 4];
  // The nearest session deadline (GetTickMs) the last round saw.
  std::atomic<int64_t> m_nextDueMs{CRTPSession::kNoDeadline};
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
  bool m_slotTaken[kMaxSessions] QOVRA_GUARDED_BY(m_slotLock) = {};
  std::vector<Pending> m_pending QOVRA_GUARDED_BY(m_slotLock);
  std::atomic<bool> m_hasPending{false};
};

namespace Qovra {

class CRTPThread : public ThreadBase {
 public:
  // server is not owned; it outlives the thread.
  explicit CRTPThread(CRTPServerBase* server) : m_server(server) {}
  ~CRTPThread() override;

  // One round after waiting for the server's sockets, its nearest deadline
  // or a wake-up. -1 ends the thread (no server).
  int Run();
  int Process() override { return Run(); }

 protected:
  void WakeForStop() override {
    if (m_server != nullptr) m_server->Wake();
  }

 private:
  CRTPServerBase* m_server;
};

}  // namespace Qovra

// Any thread. The next even local RTP port: 4588, 4590, ..., 65532, then
// 4588 again.
uint32_t RtpLocalPortAlloc();
// The even ports RtpLocalPortAlloc cycles through.
constexpr uint32_t kRtpLocalPortCount = (65534 - 4588) / 2;

// The owner's thread, transport 0. Listens on the allocator's next port pair
// that binds, going on through the cycle (once at most) past pairs that other
// sockets or processes hold: the RTP port, or 0 when none bound.
// onFailure(attempt, port, result) hears each pair that did not bind.
template <class OnFailure>
int32_t ListenOnNextFreeRtpPair(CRTPSession* session, const char* host, OnFailure onFailure) {
  for (uint32_t attempt = 0; attempt < kRtpLocalPortCount; ++attempt) {
    const int32_t port = static_cast<int32_t>(RtpLocalPortAlloc());
    const int32_t listened = session->Listen(host, port);
    if (listened >= 0) return port;
    onFailure(attempt, port, listened);
  }
  return 0;
}
