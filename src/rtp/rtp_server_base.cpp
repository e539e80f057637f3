/*
 * Polls a table of RTP sessions, serving either the UDP or the TCP ones. A call waits for readable
 * sockets without a lock, then takes the locks, places sessions added meanwhile, sends, reads, and
 * works out the deadline that limits the next wait. Sessions may join and leave from other
 * threads, with the slot number as their handle. Locks are taken in the order m_roundLock, m_lock,
 * m_slotLock. A change to the session table is followed by RebuildLocked, so that the poller
 * watches the sockets now in use.
 */
#include "rtp/rtp_server_base.h"

#include "axapi/ax_mutex.h"
#include "axapi/ax_os.h"
#include "platform/thread.h"
#include "rtp/rtp_session.h"
#include "tpsocket/i_tp_object.h"

namespace {

// The session's sockets in the order a UDP round drains them.
constexpr int kDrainOrder[] = {CRTPSession::kRtpServerId, CRTPSession::kRtpClientId, CRTPSession::kRtcpServerId,
                               CRTPSession::kRtcpClientId};
constexpr int kTcpOrder[] = {CRTPSession::kRtpServerId, CRTPSession::kRtcpServerId, CRTPSession::kRtpClientId,
                             CRTPSession::kRtcpClientId};
constexpr int kUdpSetOrder[] = {CRTPSession::kRtpClientId, CRTPSession::kRtcpServerId, CRTPSession::kRtcpClientId,
                                CRTPSession::kRtpServerId};

}  // namespace

// A null lock is replaced by a CNullMutex, so the rest of the code locks without asking. The
// reference taken here is given back in the destructor.
CRTPServerBase::CRTPServerBase(CNewMutex* lock, bool tcp)
    : m_lock(lock != nullptr ? lock : new CNullMutex), m_wakeUp(new CRTPWakeUp(&m_poller)), m_tcp(tcp) {
  m_lock->AddRef();
  // The marks hold socket handles, and 0 can be a real one, so -1 stands for not ready.
  for (platform::SocketHandle& mark : m_readyMark) mark = -1;
}

CRTPServerBase::~CRTPServerBase() {
  // Sessions still listed may be gone already: only the shared wake-up is
  // told.
  m_wakeUp->Detach();
  m_lock->Release();
}

// Gives the lowest free slot, or -1 when all are taken. The reservation is kept apart from
// m_sessions, so a pending session owns its number before it is placed.
int32_t CRTPServerBase::TakeSlotLocked() {
  for (int32_t slot = 0; slot < kMaxSessions; ++slot) {
    if (m_slotTaken[slot]) continue;
    m_slotTaken[slot] = true;
    return slot;
  }
  return -1;
}

int32_t CRTPServerBase::AddSession(CRTPSession* session) {
  if (session == nullptr) return -1;
  if (!m_roundLock.TryEnter()) {
    // A round's delivery may be waiting for this very thread: the session
    // waits for the round instead.
    platform::ScopedLock slots(m_slotLock);
    const int32_t slot = TakeSlotLocked();
    if (slot < 0) return -1;
    // The caller gets its slot now; PlacePendingLocked enters the session later, at the latest in
    // the round that Wake brings on.
    m_pending.push_back({slot, session});
    m_hasPending.store(true, std::memory_order_release);
    m_poller.Wake();
    return slot;
  }
  int32_t slot = -1;
  {
    AX_Guard<CNewMutex> lock(*m_lock);
    platform::ScopedLock slots(m_slotLock);
    slot = TakeSlotLocked();
    if (slot >= 0) {
      m_sessions[slot] = session;
      session->SetWakeUp(m_wakeUp.Get());
      ++m_sessionCount;
      // Bounds the scans over the table. Removal does not lower it, so a scan has to expect empty
      // slots.
      if (slot > m_highestIndex) m_highestIndex = slot;
      RebuildLocked();
    }
  }
  m_roundLock.Leave();
  // The new session's deadlines count from the next round on.
  if (slot >= 0) m_poller.Wake();
  return slot;
}

void CRTPServerBase::PlacePendingLocked() {
  // The flag spares the slot lock when nothing is waiting. It is set after the push, and that
  // release store pairs with this acquire load.
  if (!m_hasPending.load(std::memory_order_acquire)) return;
  platform::ScopedLock slots(m_slotLock);
  for (const Pending& p : m_pending) {
    m_sessions[p.slot] = p.session;
    p.session->SetWakeUp(m_wakeUp.Get());
    ++m_sessionCount;
    if (p.slot > m_highestIndex) m_highestIndex = p.slot;
  }
  m_pending.clear();
  m_hasPending.store(false, std::memory_order_release);
  RebuildLocked();
}

void CRTPServerBase::RemoveLocked(int32_t slot) {
  m_sessions[slot]->SetWakeUp(nullptr);
  // Emptied before the rebuild, so that the session's sockets are left out of the new sets.
  m_sessions[slot] = nullptr;
  --m_sessionCount;
  RebuildLocked();
  m_poller.Wake();
}

int32_t CRTPServerBase::RemoveSession(int32_t slot) {
  if (slot < 0 || slot >= kMaxSessions) return -1;
  platform::ScopedLock round(m_roundLock);
  AX_Guard<CNewMutex> lock(*m_lock);
  // Without this, a session still in the pending list would be reported as absent and then be
  // placed later, perhaps after its owner had deleted it.
  PlacePendingLocked();
  if (m_sessions[slot] == nullptr) return -1;
  RemoveLocked(slot);
  platform::ScopedLock slots(m_slotLock);
  // Freed last, so that AddSession cannot reserve the number while the old session is still listed
  // or watched.
  m_slotTaken[slot] = false;
  return 0;
}

int32_t CRTPServerBase::TryRemoveSession(int32_t slot) {
  if (slot < 0 || slot >= kMaxSessions) return -1;
  // Nothing has changed at this point, so the caller may simply try again later.
  if (!m_roundLock.TryEnter()) return kBusy;
  int32_t result = -1;
  {
    AX_Guard<CNewMutex> lock(*m_lock);
    PlacePendingLocked();
    if (m_sessions[slot] != nullptr) {
      RemoveLocked(slot);
      platform::ScopedLock slots(m_slotLock);
      m_slotTaken[slot] = false;
      result = 0;
    }
  }
  m_roundLock.Leave();
  return result;
}

int32_t CRTPServerBase::Rebuild() {
  platform::ScopedLock round(m_roundLock);
  AX_Guard<CNewMutex> lock(*m_lock);
  PlacePendingLocked();
  RebuildLocked();
  m_poller.Wake();
  return 0;
}

int32_t CRTPServerBase::SetTimeout(int32_t seconds, int32_t microseconds) {
  m_pollSec.store(seconds, std::memory_order_relaxed);
  m_pollUsec.store(microseconds, std::memory_order_relaxed);
  m_poller.Wake();
  return 0;
}

int32_t CRTPServerBase::OwnerWaitMs() const {
  const int64_t sec = m_pollSec.load(std::memory_order_relaxed);
  const int64_t usec = m_pollUsec.load(std::memory_order_relaxed);
  if (sec <= 0 && usec <= 0) return -1;
  // Microseconds round up, so 1 us becomes 1 ms and not a wait of 0; 1 s and 500 us give 1001.
  const int64_t ms = sec * 1000 + (usec + 999) / 1000;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

void CRTPServerBase::RebuildLocked() {
  m_readSet.Zero();
  m_writeSet.Zero();
  m_highestHandle = -1;
  // Rebuilds are rare (sessions come and go), so the poller is simply told
  // again; a socket closed meanwhile has left it by itself.
  for (platform::SocketHandle s : m_watched) m_poller.Unwatch(s);
  m_watched.clear();
  for (int32_t slot = 0; slot <= m_highestIndex; ++slot) {
    CRTPSession* session = m_sessions[slot];
    if (session == nullptr) continue;
    if (m_tcp) {
      for (int id : kTcpOrder) {
        ITPObject* socket = session->SocketOf(id);
        if (socket == nullptr) continue;
        // Comparing the counts shows whether FillFdSet added a read handle; the new one then sits
        // at index before.
        const int32_t before = m_readSet.Count();
        socket->FillFdSet(&m_highestHandle, &m_readSet, &m_writeSet);
        if (m_readSet.Count() == before) continue;
        // Writability is not waited for: a connected socket almost always
        // has room, and a paced send brings its own deadline.
        const platform::SocketHandle s = m_readSet.At(before);
        if (m_poller.Watch(s, platform::SocketPoller::kReadable, KeyOf(slot, id)) == 0) m_watched.push_back(s);
      }
      continue;
    }
    for (int id : kUdpSetOrder) {
      ITPObject* socket = session->SocketOf(id);
      if (socket == nullptr || socket->GetSocket() < 0) continue;
      const platform::SocketHandle s = socket->GetSocket();
      // A full set leaves the socket unserved.
      if (!m_readSet.Add(s)) continue;
      if (s > m_highestHandle) m_highestHandle = s;
      // A socket is noted once the poller has accepted it, because the next rebuild unwatches
      // exactly this list.
      if (m_poller.Watch(s, platform::SocketPoller::kReadable, KeyOf(slot, id)) == 0) m_watched.push_back(s);
    }
  }
}

int32_t CRTPServerBase::Poll() {
  const int32_t owner = OwnerWaitMs();
  // Without an owner timeout this does not wait at all, unlike WaitAndPoll, which then leaves the
  // limit to the sessions' deadlines.
  return WaitThenRound(owner < 0 ? 0 : owner);
}

int32_t CRTPServerBase::WaitAndPoll() {
  int32_t waitMs = OwnerWaitMs();
  const int64_t due = m_nextDueMs.load(std::memory_order_acquire);
  if (due != CRTPSession::kNoDeadline) {
    int64_t left = due - AX_OS::GetTickMs();
    if (left < 0) left = 0;
    // An owner limit of 500 ms and a deadline 120 ms away give 120; a deadline already past gives
    // 0.
    if (waitMs < 0 || left < waitMs) waitMs = static_cast<int32_t>(left);
  }
  return WaitThenRound(waitMs);
}

int32_t CRTPServerBase::WaitThenRound(int32_t waitMs) {
  // The wait runs outside the locks, so that adding and removing sessions
  // never waits for it; they wake it instead.
  platform::SocketPoller::Ready ready[kMaxReady];
  int32_t count = 0;
  if (m_poller.IsValid()) {
    count = m_poller.Wait(waitMs, ready, kMaxReady, nullptr);
    // A failed wait counts as nothing ready, so the round still sends and checks the deadlines.
    if (count < 0) count = 0;
  } else if (waitMs != 0) {
    // No poller from the system: the old tick keeps the sessions served.
    const uint32_t ms = static_cast<uint32_t>(waitMs);
    platform::SleepMs(waitMs < 0 || ms > kNoPollerTickMs ? kNoPollerTickMs : ms);
  }
  platform::ScopedLock round(m_roundLock);
  AX_Guard<CNewMutex> lock(*m_lock);
  PlacePendingLocked();
  return RoundLocked(ready, count);
}

int32_t CRTPServerBase::RoundLocked(const platform::SocketPoller::Ready* ready, int32_t count) {
  if (m_highestHandle < 0) {
    // With no socket to serve, an old deadline must not go on shortening the waits.
    m_nextDueMs.store(CRTPSession::kNoDeadline, std::memory_order_release);
    return 1;
  }
  int32_t marked = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Each slot has four keys, one for each socket; a larger key would index past m_readyMark.
    if (ready[i].key >= static_cast<uint64_t>(kMaxSessions) * 4 || (ready[i].events & platform::SocketPoller::kReadable) == 0) continue;
    // The handle itself is the mark: between the wait and the locks the slot may have passed to
    // another session with other sockets.
    m_readyMark[ready[i].key] = ready[i].socket;
    ++marked;
  }
  const int64_t now = AX_OS::GetTickMs();
  const int32_t result = m_tcp ? PollTcp(now) : PollUdp(marked, now);
  // A mark left standing would make the next round read a socket that its own wait did not report.
  for (int32_t i = 0; i < count; ++i) {
    if (ready[i].key < static_cast<uint64_t>(kMaxSessions) * 4) m_readyMark[ready[i].key] = -1;
  }
  int64_t due = CRTPSession::kNoDeadline;
  for (int32_t slot = 0; slot <= m_highestIndex; ++slot) {
    const CRTPSession* session = m_sessions[slot];
    if (session == nullptr || session->GetTransport() != (m_tcp ? 1 : 0)) continue;
    const int64_t next = session->NextDueMs(now);
    // The earliest deadline of the served sessions wins, as one wait covers them all.
    if (next < due) due = next;
  }
  m_nextDueMs.store(due, std::memory_order_release);
  return result;
}

int32_t CRTPServerBase::PollUdp(int32_t readyCount, int64_t now) {
  int32_t n = readyCount;
  bool worked = false;
  for (int32_t slot = 0; slot <= m_highestIndex; ++slot) {
    CRTPSession* session = m_sessions[slot];
    if (session == nullptr || session->GetTransport() != 0) continue;
    // SendStep stands on the left so that it runs even when worked is already true.
    worked = session->SendStep(now) || worked;
    for (int id : kDrainOrder) {
      // n counts the ready sockets not yet met. At 0 the search ends for this session, but later
      // sessions still send and check their reports.
      if (n <= 0 || !StillServed(slot, session)) break;
      ITPObject* socket = session->SocketOf(id);
      if (socket == nullptr || !MarkedReady(slot, id, socket->GetSocket())) continue;
      --n;
      // A delivery may remove the session: it is looked at again each time.
      while (StillServed(slot, session) && session->ReadUdp(id)) worked = true;
    }
    if (StillServed(slot, session) && session->CheckReceiverReport(now) == 0) worked = true;
  }
  return worked ? 0 : 1;
}

int32_t CRTPServerBase::PollTcp(int64_t now) {
  int32_t work = 0;
  bool rebuild = false;
  for (int32_t slot = 0; slot <= m_highestIndex; ++slot) {
    CRTPSession* session = m_sessions[slot];
    if (session == nullptr || session->GetTransport() != 1) continue;
    if (session->SendStep(now)) ++work;
    for (int id : kTcpOrder) {
      if (!StillServed(slot, session)) break;
      ITPObject* socket = session->SocketOf(id);
      if (socket == nullptr) continue;
      const platform::SocketHandle s = socket->GetSocket();
      if (s < 0) continue;
      // The socket object reads what the wait found and writes whatever it
      // queued, through the sets it was written for.
      platform::SocketSet read;
      platform::SocketSet write;
      if (MarkedReady(slot, id, s)) read.Add(s);
      // Write interest dates from the last rebuild, not from the wait, which asks for readability
      // alone.
      if (m_writeSet.Contains(s)) write.Add(s);
      int32_t n = read.Count() + write.Count();
      if (n == 0) continue;
      bool event = false;
      work += socket->HandleRead(&n, &read, &write, &event);
      rebuild = rebuild || event;
    }
  }
  // Put off until the scan is over, since a rebuild refills m_writeSet, which the loop reads. One
  // rebuild covers all events of the round.
  if (rebuild) RebuildLocked();
  return work > 0 ? 0 : 1;
}

namespace Qovra {

// Run uses m_server, so the thread is stopped before the members are destroyed.
CRTPThread::~CRTPThread() { Stop(); }

int CRTPThread::Run() {
  if (m_server == nullptr) return -1;
  // One wait and one round for each call; the repetition lies with the caller of Run.
  m_server->WaitAndPoll();
  return 0;
}

}  // namespace Qovra

uint32_t RtpLocalPortAlloc() {
  constexpr uint32_t kFirstPort = 4588;
  constexpr uint32_t kPortLimit = 65534;
  static platform::CriticalSection lock;
  static uint32_t next = kFirstPort;
  platform::ScopedLock guard(lock);
  const uint32_t port = next;
  next += 2;
  // The last port handed out is 65532, then the sequence starts over at 4588. Steps of 2 keep the
  // ports even and leave the odd one above each unassigned. No socket is bound here, so a port may
  // already be in use.
  if (next >= kPortLimit) next = kFirstPort;
  return port;
}
