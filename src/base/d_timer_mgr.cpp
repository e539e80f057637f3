#include "base/d_timer_mgr.h"

#include <algorithm>
#include <limits>

#include "platform/clock.h"

namespace orb {
namespace {

// Set by a timer manager destroyed on its own timer thread (from OnTimer),
// so that the thread leaves its loop without touching the freed manager.
thread_local const DTimerMgr* t_destroyedOnTimerThread = nullptr;

}  // namespace

DTimerMgr::DTimerMgr() : m_lastTick(platform::TickCountMs()) {}

DTimerMgr::~DTimerMgr() {
  // Declared first, released last: after the join and outside every lock,
  // since a handler's owner may kill timers from its destructor.
  std::map<int32_t, DRef<DTimerHandler>> registered;
  ArmedList armed;
  {
    DScopedLock mapLock(m_mapLock);
    DScopedLock listLock(m_listLock);
    registered.swap(m_registered);
    armed.swap(m_armed);
    m_armedIds.clear();
  }
  m_thread.SignalStop();
  m_event.Signal();
  if (m_thread.IsCurrentThread()) {
    t_destroyedOnTimerThread = this;
    return;
  }
  m_thread.Stop();
  m_event.Reset();
}

int64_t DTimerMgr::NowLocked() {
  const uint32_t tick = platform::TickCountMs();
  m_clock += platform::TickDiff(tick, m_lastTick);
  m_lastTick = tick;
  return m_clock;
}

int32_t DTimerMgr::RegisterHandler(DTimerHandler* handler) {
  if (handler == nullptr) return -1;
  DScopedLock lock(m_mapLock);
  if (m_lastId == std::numeric_limits<int32_t>::max()) m_lastId = 0;
  const int32_t id = ++m_lastId;
  if (m_registered.count(id) != 0) return -1;
  m_registered.emplace(id, handler);
  return id;
}

int32_t DTimerMgr::SetTimer(int32_t id, int32_t periodMs) {
  if (periodMs < 1) return kBadTimer;
  {
    DScopedLock mapLock(m_mapLock);
    auto reg = m_registered.find(id);
    if (reg == m_registered.end()) return kBadTimer;
    DScopedLock listLock(m_listLock);
    const int64_t due = NowLocked() + periodMs;
    auto armed = m_armed.emplace(due, TimerRecord{id, std::move(reg->second), periodMs});
    m_armedIds[id] = armed;
    m_registered.erase(reg);
    if (m_thread.GetState() == DThread::kIdle) {
      m_thread.Bind(this, &DTimerMgr::TimerLoop, DRunner<DTimerMgr>::kModeOnce);
      m_thread.Start();  // on failure the timer stays armed for a later start
    }
  }
  m_event.Signal();
  return 0;
}

int32_t DTimerMgr::KillTimer(int32_t id) {
  // Released after the locks: the last reference may destroy a module.
  DRef<DTimerHandler> registered, armed;
  DScopedLock mapLock(m_mapLock);
  auto reg = m_registered.find(id);
  if (reg != m_registered.end()) {
    registered = std::move(reg->second);
    m_registered.erase(reg);
  }
  DScopedLock listLock(m_listLock);
  auto index = m_armedIds.find(id);
  if (index == m_armedIds.end()) return -1;
  armed = std::move(index->second->second.handler);
  m_armed.erase(index->second);
  m_armedIds.erase(index);
  return 0;
}

int32_t DTimerMgr::TimerLoop(DThread* runner) {
  for (;;) {
    DRef<DTimerHandler> handler;
    int32_t id = 0;
    int64_t waitMs = kIdleWaitMs;
    {
      DScopedLock lock(m_listLock);
      if (runner->GetState() == DThread::kStopRequested) return 0;
      if (!m_armed.empty()) {
        const int64_t now = NowLocked();
        auto first = m_armed.begin();
        const int64_t untilDue = first->first - now;
        if (untilDue > 0) {
          waitMs = std::min<int64_t>(untilDue, kIdleWaitMs);
        } else {
          id = first->second.id;
          handler = first->second.handler;
          // A late timer fires once, then every period from now: no burst.
          int64_t next = first->first + first->second.period;
          if (next < now) next = now + first->second.period;
          auto node = m_armed.extract(first);
          node.key() = next;
          m_armedIds[id] = m_armed.insert(std::move(node));
        }
      }
    }
    if (!handler) {
      m_event.Wait(static_cast<int32_t>(waitMs));
      continue;
    }
    handler->OnTimer(id);
    handler.Release();
    if (t_destroyedOnTimerThread == this) {
      t_destroyedOnTimerThread = nullptr;
      return 0;  // the manager is gone; touch nothing
    }
  }
}

}  // namespace orb
