/*
 * Gives out socket ids and takes each one through a fixed cycle: AllocSid stores a record under a
 * free id, CloseLocked closes it and queues the id, and the housekeeping thread deletes the
 * record, calls OnClose and returns the id. Splitting close from finish lets a caller close while
 * it still holds the id lock, since the handler runs later with no lock held. Connect time-outs
 * share that thread and its event. Start must succeed before ids can be handed out, and Stop
 * finishes whatever records remain.
 */
#include "netengine/d_net_engine_backend.h"

#include "base/d_logger.h"
#include "platform/clock.h"

namespace orb {

namespace {

// The engine's log lines name the source as the engine always has.
constexpr char kLogFile[] = "DNetEngineBackend.cpp";

}  // namespace

DNetEngineBackend::DNetEngineBackend() {
  m_housekeeping.Bind(this, &DNetEngineBackend::HousekeepingLoop, DRunner<DNetEngineBackend>::kModeOnce);
}

DNetEngineBackend::~DNetEngineBackend() {
  // The qualified call names the base Stop, because a derived part is already destroyed here.
  if (HousekeepingRunning()) DNetEngineBackend::Stop();
}

int32_t DNetEngineBackend::Start(int32_t maxSockets, int32_t /*threads*/) {
  if (HousekeepingRunning() || maxSockets < 0) return kNEFailed;
  // For 2048 sockets this makes 4096 ids, 0 to 4095.
  const int32_t n = maxSockets + kSpareIds;
  m_table.clear();
  m_table.resize(static_cast<size_t>(n));
  m_idLocks.reset(new DCriticalSection[static_cast<size_t>(n)]);
  {
    DScopedLock lock(m_freeLock);
    m_freeIds.clear();
    for (int32_t sid = 0; sid < n; ++sid) m_freeIds.push_back(sid);
  }
  {
    DScopedLock lock(m_housekeepingEvent.GetLock());
    m_delayedCloses.clear();
    m_releaseQueue.clear();
  }
  // Drops a signal left from an earlier run, before the new thread can wait on the event.
  m_housekeepingEvent.Reset();
  return m_housekeeping.Start() == 0 ? 0 : kNEFailed;
}

int32_t DNetEngineBackend::Stop() {
  if (!HousekeepingRunning()) return 0;
  // The stop state is set before the signal: a thread woken first could still see itself running
  // and go back to an endless wait.
  m_housekeeping.SignalStop();
  m_housekeepingEvent.Signal();
  m_housekeeping.Stop();
  {
    DScopedLock lock(m_housekeepingEvent.GetLock());
    // Both lists can go unserved, because the sweep below finishes each remaining record whatever
    // its state.
    m_delayedCloses.clear();
    m_releaseQueue.clear();
  }
  {
    DScopedLock lock(m_freeLock);
    // An empty list makes AllocSid refuse, so an OnClose run by the sweep cannot open a new
    // socket.
    m_freeIds.clear();
  }
  for (int32_t sid = 0; sid < TableSize(); ++sid) {
    SidLock lock(*this, sid);
    if (lock.Record() != nullptr) FinishSid(lock.HandOver());
  }
  return 0;
}

int32_t DNetEngineBackend::CreateSocketRecord(std::unique_ptr<DNESocket> record, int32_t* error) {
  // On failure the record stays with this function and is deleted on return, without an OnClose.
  const int32_t sid = AllocSid(&record);
  if (sid < 0 && error != nullptr) *error = kNENoFreeId;
  return sid;
}

int32_t DNetEngineBackend::Close(int32_t sid) {
  SidLock lock(*this, sid);
  if (lock.Record() == nullptr) return kNEFailed;
  CloseLocked(lock.Record(), sid);
  return 0;
}

int32_t DNetEngineBackend::SetKeepAlive(int32_t sid, bool on) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr || record->IsUdp()) return kNENoSocket;
  record->m_keepAlive = on;
  record->ApplyKeepAlive();
  return 0;
}

int32_t DNetEngineBackend::SetSendBufferLimit(int32_t sid, int32_t bytes) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  if (record == nullptr) return kNENoSocket;
  if (bytes < 1 || bytes > kMaxSendLimit) return kNEFailed;
  // Limit minus room is what is held now. With limit 1000 and room 300, 700 bytes are held: a new
  // limit of 800 leaves room 100, while 600 gives -100 and is refused.
  const int32_t room = bytes - record->m_sendLimit + record->m_sendRoom;
  if (room < 0) return kNEFailed;  // more is held than the new limit allows
  record->m_sendLimit = bytes;
  record->m_sendRoom = room;
  return 0;
}

int32_t DNetEngineBackend::GetSocketAddress(int32_t sid, char* localHost, int32_t localHostSize,
                                            int32_t* localPort, char* peerHost,
                                            int32_t peerHostSize, int32_t* peerPort) {
  SidLock lock(*this, sid);
  DNESocket* record = lock.Record();
  return record == nullptr ? kNENoSocket
                           : record->GetAddresses(localHost, localHostSize, localPort, peerHost,
                                                  peerHostSize, peerPort);
}

int32_t DNetEngineBackend::AllocSid(std::unique_ptr<DNESocket>* record) {
  int32_t sid;
  {
    DScopedLock lock(m_freeLock);
    // At most maxSockets in use: 2048 ids stay free after this one is taken.
    if (static_cast<int32_t>(m_freeIds.size()) <= kSpareIds) return kNEFailed;
    sid = m_freeIds.front();
    m_freeIds.pop_front();
  }
  // The id is neither free nor in use until stored: nobody else can get it.
  DScopedLock lock(m_idLocks[sid]);
  (*record)->m_sid = sid;
  m_table[sid] = std::move(*record);
  return sid;
}

DNESocket* DNetEngineBackend::LockSid(int32_t sid) {
  if (sid < 0 || sid >= TableSize()) return nullptr;
  m_idLocks[sid].Enter();
  // The table entry is read after the lock is taken, since FinishSid empties it under the same
  // lock.
  return m_table[sid].get();
}

void DNetEngineBackend::UnlockSid(int32_t sid) {
  if (sid < 0 || sid >= TableSize()) return;
  m_idLocks[sid].Leave();
}

bool DNetEngineBackend::SidLockedElsewhere(int32_t sid) {
  if (sid < 0 || sid >= TableSize()) return false;
  if (!m_idLocks[sid].TryEnter()) return true;
  m_idLocks[sid].Leave();
  return false;
}

int32_t DNetEngineBackend::CloseLocked(DNESocket* record, int32_t sid) {
  // Done in every state, also while a handler is running; the record itself stays until the id is
  // finished.
  record->CloseOsSocket();
  switch (record->m_state) {
    case kNESockClosing:
    case kNESockClosed:
      break;
    case kNESockAccepting:
    case kNESockDelivering:
    case kNESockUdpDelivering:
      record->m_state = kNESockClosing;
      break;
    case kNESockConnecting:
      // The entry names just an id, so if left behind it could later close a new socket given the
      // same id.
      RemoveDelayedClose(sid);
      record->m_state = kNESockClosed;
      ReleaseSid(sid);
      break;
    default:
      record->m_state = kNESockClosed;
      ReleaseSid(sid);
      break;
  }
  return 0;
}

// Callers may hold the id lock and still use the record, so the id is queued here and not
// finished.
void DNetEngineBackend::ReleaseSid(int32_t sid) {
  DScopedLock lock(m_housekeepingEvent.GetLock());
  m_releaseQueue.push_back(sid);
  m_housekeepingEvent.SignalLocked();
}

void DNetEngineBackend::FinishSid(int32_t sid) {
  // Emptying the entry under the lock makes later calls on this id find no record. The handler
  // reference is copied out before the record is deleted, and the id becomes free after OnClose,
  // so no new socket can carry it during the call.
  std::unique_ptr<DNESocket> record = std::move(m_table[sid]);
  if (!record) {
    UnlockSid(sid);
    return;
  }
  DRef<DSocketHandler> handler = record->m_handler;
  record.reset();
  UnlockSid(sid);
  if (handler) handler->OnClose(sid, 0);
  {
    DScopedLock lock(m_freeLock);
    m_freeIds.push_back(sid);
  }
}

void DNetEngineBackend::AddDelayedClose(int32_t sid, int32_t timeoutMs) {
  // The sum may wrap: 4294967290 plus 10 gives 4. Deadlines are therefore compared by TickDiff and
  // not by size.
  const uint32_t deadline = platform::TickCountMs() + static_cast<uint32_t>(timeoutMs);
  DScopedLock lock(m_housekeepingEvent.GetLock());
  auto it = m_delayedCloses.begin();
  while (it != m_delayedCloses.end() && platform::TickDiff(deadline, it->deadline) >= 0) ++it;
  const bool first = it == m_delayedCloses.begin();
  m_delayedCloses.insert(it, DelayedClose{deadline, sid});
  // The thread sleeps until the front deadline, so a wake-up is needed just when that one changes.
  if (first) m_housekeepingEvent.SignalLocked();
}

void DNetEngineBackend::RemoveDelayedClose(int32_t sid) {
  DScopedLock lock(m_housekeepingEvent.GetLock());
  for (auto it = m_delayedCloses.begin(); it != m_delayedCloses.end(); ++it) {
    if (it->sid == sid) {
      m_delayedCloses.erase(it);
      return;
    }
  }
}

int32_t DNetEngineBackend::RunDelayedCloses() {
  const uint32_t now = platform::TickCountMs();
  DCriticalSection& lock = m_housekeepingEvent.GetLock();
  lock.Enter();
  // With no delayed close left, the thread sleeps until it is signalled.
  int32_t wait = DEvent::kInfinite;
  while (!m_delayedCloses.empty()) {
    const int32_t left = platform::TickDiff(m_delayedCloses.front().deadline, now);
    if (left > 0) {
      wait = left;
      break;
    }
    const int32_t sid = m_delayedCloses.front().sid;
    m_delayedCloses.pop_front();
    // Close takes the id lock and then, through ReleaseSid, this one. Holding it across the call
    // would reverse the lock order. The entry is already removed, and the front is read afresh
    // after re-entering.
    lock.Leave();
    Close(sid);
    lock.Enter();
  }
  lock.Leave();
  return wait;
}

void DNetEngineBackend::FinishReleased() {
  size_t count;
  {
    DScopedLock lock(m_housekeepingEvent.GetLock());
    count = m_releaseQueue.size();
  }
  // Only the ids queued before this pass: a finish may queue more.
  for (; count > 0; --count) {
    int32_t sid;
    {
      DScopedLock lock(m_housekeepingEvent.GetLock());
      if (m_releaseQueue.empty()) return;
      sid = m_releaseQueue.front();
      m_releaseQueue.pop_front();
    }
    SidLock lock(*this, sid);
    DNESocket* record = lock.Record();
    if (record == nullptr) continue;
    if (record->m_state != kNESockClosed) {
      DLogger::Core().Log(kLogFile, __LINE__, nullptr, kLogError, "wrong state %d",
                          record->m_state);
    } else {
      // HandOver disarms the guard, because FinishSid leaves the id lock itself.
      FinishSid(lock.HandOver());
    }
  }
}

int32_t DNetEngineBackend::HousekeepingLoop(DThread* runner) {
  while (runner->GetState() == DThread::kRunning) {
    // Runs before FinishReleased, so a connect that timed out is closed and finished in the same
    // pass.
    const int32_t wait = RunDelayedCloses();
    FinishReleased();
    // Wait clears the signal itself. A Reset after it would drop a release
    // signalled in between, and that id would wait for the next signal.
    m_housekeepingEvent.Wait(wait);
  }
  return 0;
}

}  // namespace orb
