// Periodic millisecond timers on one timer thread. A module registers its
// handler for a fresh id, arms the id with a period and later kills it; ids
// are never reused. Due times follow the wrapping 32-bit millisecond clock.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>

#include "base/d_event.h"
#include "base/d_ref_obj.h"
#include "base/d_runner.h"
#include "base/d_scoped_lock.h"
#include "base/d_timer_handler.h"

namespace orb {

class DTimerMgr {
 public:
  // SetTimer: a period below 1, or an id that is not registered (never
  // registered, already armed, or killed).
  static constexpr int32_t kBadTimer = -12;
  // How long the idle timer thread sleeps before it looks again.
  static constexpr int32_t kIdleWaitMs = 1000;

  DTimerMgr();
  // Empties the timers, then stops and joins the timer thread; no handler is
  // called once it returns. Handler references are released after the join.
  virtual ~DTimerMgr();
  DTimerMgr(const DTimerMgr&) = delete;
  DTimerMgr& operator=(const DTimerMgr&) = delete;

  // Any thread. A new id (1 or more, never reused) registered for handler;
  // -1 for a null handler.
  int32_t RegisterHandler(DTimerHandler* handler);
  // Any thread. Arms a registered id: it fires every periodMs from now, equal
  // due times in arming order. 0, or kBadTimer (nothing changes). The first
  // arming starts the timer thread.
  int32_t SetTimer(int32_t id, int32_t periodMs);
  // Any thread. Forgets the id for good: 0 when an armed timer was removed,
  // -1 otherwise (a registration is dropped all the same). A fire the timer
  // thread has already taken still reaches OnTimer, so at most one call can
  // follow the kill; handlers check the id.
  int32_t KillTimer(int32_t id);

 protected:
  // Body of the timer thread: fires one due timer per pass.
  int32_t TimerLoop(DThread* runner);

 private:
  struct TimerRecord {
    int32_t id;
    DRef<DTimerHandler> handler;
    int32_t period;
  };
  // Armed timers by due time on the unwrapped clock; a multimap keeps equal
  // due times in insertion order.
  using ArmedList = std::multimap<int64_t, TimerRecord>;

  // m_listLock held: the millisecond clock, unwrapped to 64 bits.
  int64_t NowLocked() QOVRA_REQUIRES(m_listLock);

  // Lock order: m_mapLock, then m_listLock. Arming and killing hold both, so
  // a kill between the two steps of an arming cannot miss the timer.
  DCriticalSection m_mapLock;
  int32_t m_lastId QOVRA_GUARDED_BY(m_mapLock) = 0;
  std::map<int32_t, DRef<DTimerHandler>> m_registered QOVRA_GUARDED_BY(m_mapLock);
  DCriticalSection m_listLock;
  ArmedList m_armed QOVRA_GUARDED_BY(m_listLock);
  std::unordered_map<int32_t, ArmedList::iterator> m_armedIds QOVRA_GUARDED_BY(m_listLock);
  int64_t m_clock QOVRA_GUARDED_BY(m_listLock) = 0;
  uint32_t m_lastTick QOVRA_GUARDED_BY(m_listLock) = 0;
  DEvent m_event;
  DRunner<DTimerMgr> m_thread;
};

}  // namespace orb
