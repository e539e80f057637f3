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

CRTPServerBase::CRTPServerBase(CNewMutex* lock, bool tcp)
    : m_lock(lock != nullptr ? lock : new CNullMutex), m_tcp(tcp) {
  m_lock->AddRef();
}

CRTPServerBase::~CRTPServerBase() { m_lock->Release(); }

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
    m_pending.push_back({slot, session});
    m_hasPending.store(true, std::memory_order_release);
    return slot;
  }
  int32_t slot = -1;
  {
    AX_Guard<CNewMutex> lock(*m_lock);
    platform::ScopedLock slots(m_slotLock);
    slot = TakeSlotLocked();
    if (slot >= 0) {
      m_sessions[slot] = session;
      ++m_sessionCount;
      if (slot > m_highestIndex) m_highestIndex = slot;
      RebuildLocked();
    }
  }
  m_roundLock.Leave();
  return slot;
}

void CRTPServerBase::PlacePendingLocked() {
  if (!m_hasPending.load(std::memory_order_acquire)) return;
  platform::ScopedLock slots(m_slotLock);
  for (const Pending& p : m_pending) {
    m_sessions[p.slot] = p.session;
    ++m_sessionCount;
    if (p.slot > m_highestIndex) m_highestIndex = p.slot;
  }
  m_pending.clear();
  m_hasPending.store(false, std::memory_order_release);
  RebuildLocked();
}

void CRTPServerBase::RemoveLocked(int32_t slot) {
  m_sessions[slot] = nullptr;
  --m_sessionCount;
  RebuildLocked();
}

int32_t CRTPServerBase::RemoveSession(int32_t slot) {
  if (slot < 0 || slot >= kMaxSessions) return -1;
  platform::ScopedLock round(m_roundLock);
  AX_Guard<CNewMutex> lock(*m_lock);
  PlacePendingLocked();
  if (m_sessions[slot] == nullptr) return -1;
  RemoveLocked(slot);
  platform::ScopedLock slots(m_slotLock);
  m_slotTaken[slot] = false;
  return 0;
}

int32_t CRTPServerBase::TryRemoveSession(int32_t slot) {
  if (slot < 0 || slot >= kMaxSessions) return -1;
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
  return 0;
}

int32_t CRTPServerBase::SetTimeout(int32_t seconds, int32_t microseconds) {
  m_pollSec = seconds;
  m_pollUsec = microseconds;
  return 0;
}

void CRTPServerBase::RebuildLocked() {
  m_readSet.Zero();
  m_writeSet.Zero();
  m_highestHandle = -1;
  for (int32_t slot = 0; slot <= m_highestIndex; ++slot) {
    CRTPSession* session = m_sessions[slot];
    if (session == nullptr) continue;
    if (m_tcp) {
      for (int id : kTcpOrder) {
        ITPObject* socket = session->SocketOf(id);
        if (socket != nullptr) socket->FillFdSet(&m_highestHandle, &m_readSet, &m_writeSet);
      }
      continue;
    }
    for (int id : kUdpSetOrder) {
      ITPObject* socket = session->SocketOf(id);
      if (socket == nullptr || socket->GetSocket() < 0) continue;
      // A full set leaves the socket unserved.
      if (m_readSet.Add(socket->GetSocket()) && socket->GetSocket() > m_highestHandle) {
        m_highestHandle = socket->GetSocket();
      }
    }
  }
}

int32_t CRTPServerBase::Poll() {
  platform::ScopedLock round(m_roundLock);
  AX_Guard<CNewMutex> lock(*m_lock);
  PlacePendingLocked();
  return m_tcp ? PollTcp() : PollUdp();
}

bool CRTPServerBase::PollOrWait(int32_t waitMs) {
  if (m_tcp) return Poll() != 0;
  // The wait runs outside the locks, on a copy of the set, so that adding
  // and removing sessions never waits for it; the round that follows reads.
  platform::SocketSet wait;
  bool waits;
  {
    platform::ScopedLock round(m_roundLock);
    AX_Guard<CNewMutex> lock(*m_lock);
    PlacePendingLocked();
    waits = m_highestHandle >= 0 && m_pollSec == 0 && m_pollUsec == 0;
    if (waits) wait = m_readSet;
  }
  if (waits) {
    const platform::SelectTimeout timeout{0, waitMs * 1000};
    platform::SocketSelect(&wait, nullptr, nullptr, &timeout);
  }
  return Poll() != 0 && !waits;
}

int32_t CRTPServerBase::PollUdp() {
  if (m_highestHandle < 0) return 1;
  platform::SocketSet ready = m_readSet;
  const platform::SelectTimeout timeout{m_pollSec, m_pollUsec};
  int32_t n = platform::SocketSelect(&ready, nullptr, nullptr, &timeout);
  if (n < 0) n = 0;
  const int64_t now = AX_OS::GetTickMs();
  bool worked = false;
  for (int32_t slot = 0; slot <= m_highestIndex; ++slot) {
    CRTPSession* session = m_sessions[slot];
    if (session == nullptr || session->GetTransport() != 0) continue;
    worked = session->SendStep(now) || worked;
    for (int id : kDrainOrder) {
      if (n <= 0 || !StillServed(slot, session)) break;
      ITPObject* socket = session->SocketOf(id);
      if (socket == nullptr || !ready.Contains(socket->GetSocket())) continue;
      --n;
      // A delivery may remove the session: it is looked at again each time.
      while (StillServed(slot, session) && session->ReadUdp(id)) worked = true;
    }
    if (StillServed(slot, session) && session->CheckReceiverReport(now) == 0) worked = true;
  }
  return worked ? 0 : 1;
}

int32_t CRTPServerBase::PollTcp() {
  const int64_t now = AX_OS::GetTickMs();
  if (m_highestHandle < 0) return 1;
  platform::SocketSet read = m_readSet;
  platform::SocketSet write = m_writeSet;
  const platform::SelectTimeout timeout{m_pollSec, m_pollUsec};
  int32_t n = platform::SocketSelect(&read, &write, nullptr, &timeout);
  if (n <= 0) return 1;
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
      bool event = false;
      work += socket->HandleRead(&n, &read, &write, &event);
      rebuild = rebuild || event;
    }
  }
  if (rebuild) RebuildLocked();
  return work > 0 ? 0 : 1;
}

namespace Qovra {

CRTPThread::~CRTPThread() { Stop(); }

int CRTPThread::Run() {
  if (m_server == nullptr) return -1;
  if (m_server->PollOrWait(static_cast<int32_t>(kIdleSleepMs))) platform::SleepMs(kIdleSleepMs);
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
  if (next >= kPortLimit) next = kFirstPort;
  return port;
}
