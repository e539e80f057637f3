// The waiting side of the completion port: the hand-off of a thread's own
// completions, the leader in epoll_wait, the followers and the standby.
#include "platform/completion_port.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>

namespace platform {

namespace {

thread_local CompletionPort::Waiter* t_waiter = nullptr;

}  // namespace

CompletionPort::Waiter::Waiter(CompletionPort& port) : m_port(port), m_previous(t_waiter) {
  t_waiter = this;
}

CompletionPort::Waiter::~Waiter() {
  t_waiter = m_previous;
  // Nothing this waiter took may be lost: the others get it.
  for (const Completion& left : m_handOff) m_port.Enqueue(left);
}

CompletionPort::OutsideWait::OutsideWait() : m_saved(t_waiter) { t_waiter = nullptr; }

CompletionPort::OutsideWait::~OutsideWait() { t_waiter = m_saved; }

void CompletionPort::KickLeader() {
  const uint64_t one = 1;
  // Only fails when the counter is already huge, which still wakes it.
  ssize_t r = ::write(m_wake, &one, sizeof(one));
  (void)r;
}

void CompletionPort::Enqueue(const Completion& c) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_queue.push_back(c);
  const int32_t others = m_followers - (m_hasStandby ? 1 : 0);
  if (m_wakeups < m_followers) {
    ++m_wakeups;
    if (m_wakeups <= others) {
      m_followerCv.notify_one();
    } else {
      m_standbyIdle = false;
      m_standbyCv.notify_one();
    }
  } else if (m_inEpoll) {
    // Every sleeping follower is already woken for another one.
    KickLeader();
  }
}

void CompletionPort::Deliver(const Completion& c) {
  if (t_waiter != nullptr && &t_waiter->m_port == this) {
    t_waiter->m_handOff.push_back(c);
  } else {
    Enqueue(c);
  }
}

void CompletionPort::ConsumeWake() {
  // The edge is taken with the event; reading only keeps the counter low.
  uint64_t count;
  ssize_t r = ::read(m_wake, &count, sizeof(count));
  (void)r;
}

bool CompletionPort::TakeReady(Lock& lock, Completion* out, Waiter* waiter) {
  // This thread's own completions first, but not for ever: after a run of
  // them the shared queue and the fetched readiness get their turn.
  const bool handed = waiter != nullptr && !waiter->m_handOff.empty();
  if (handed && ++waiter->m_handOffRun < Waiter::kHandOffRun) {
    *out = waiter->m_handOff.front();
    waiter->m_handOff.pop_front();
    return true;
  }
  if (waiter != nullptr) waiter->m_handOffRun = 0;
  for (;;) {
    if (!m_queue.empty()) {
      *out = m_queue.front();
      m_queue.pop_front();
      ++m_queueTaken;
      return true;
    }
    if (m_fetched.empty()) break;
    const Fetched f = m_fetched.front();
    m_fetched.pop_front();
    ++m_fetchedTaken;
    Completion done[2];
    lock.unlock();
    const int n = HandleEvent(f.data, f.events, done);
    lock.lock();
    if (n == 0) continue;
    // A second one (both sides of a socket) waits for the next taker.
    if (n == 2) m_queue.push_back(done[1]);
    *out = done[0];
    return true;
  }
  if (handed) {
    *out = waiter->m_handOff.front();
    waiter->m_handOff.pop_front();
    return true;
  }
  return false;
}

void CompletionPort::Vacate() {
  m_leader = false;
  if (m_standbyIdle) {
    m_standbyIdle = false;
    m_standbyCv.notify_one();
  }
}

void CompletionPort::Leave(Waiter* waiter, bool leader) {
  if (leader) m_leader = false;
  if (waiter != nullptr && !waiter->m_handOff.empty()) {
    for (const Completion& c : waiter->m_handOff) m_queue.push_back(c);
    waiter->m_handOff.clear();
    waiter->m_handOffRun = 0;
  }
  // Work left behind, or no leader: an idle standby watches again; with
  // no follower to cover it, a leader asleep in epoll_wait takes the work.
  if (m_hasStandby) {
    if (m_standbyIdle && (leader || WorkQueued())) {
      m_standbyIdle = false;
      m_standbyCv.notify_one();
    }
  } else if (m_inEpoll && WorkQueued()) {
    KickLeader();
  }
}

CompletionPort::Sight CompletionPort::Look() const {
  Sight now;
  now.leader = m_leader;
  now.turns = m_leaderTurns;
  now.queued = m_queue.size();
  now.fetched = m_fetched.size();
  now.queueTaken = m_queueTaken;
  now.fetchedTaken = m_fetchedTaken;
  return now;
}

bool CompletionPort::LeftAlone(const Sight& before, const Sight& now) {
  // Both are taken in order: something seen before is still there when
  // fewer were taken since than were there.
  if (now.queued > 0 && now.queueTaken - before.queueTaken < before.queued) return true;
  if (now.fetched > 0 && now.fetchedTaken - before.fetchedTaken < before.fetched) return true;
  return !before.leader && !now.leader && before.turns == now.turns;
}

void CompletionPort::Follow(Lock& lock, bool timed, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  ++m_followers;
  bool standby = false;
  Sight before;  // what the standby saw at its last tick
  for (;;) {
    if (!standby && !m_hasStandby) {
      m_hasStandby = standby = true;
      m_standbyIdle = false;
      before = Look();
    }
    if (standby) {
      if (m_standbyIdle) {
        if (timed) {
          m_standbyCv.wait_until(lock, deadline);
        } else {
          m_standbyCv.wait(lock);
        }
      } else {
        const Clock::time_point tick = Clock::now() + kStandbyTick;
        m_standbyCv.wait_until(lock, timed && deadline < tick ? deadline : tick);
      }
    } else if (timed) {
      m_followerCv.wait_until(lock, deadline);
    } else {
      m_followerCv.wait(lock);
    }
    if (!IsOpen() || (timed && Clock::now() >= deadline)) break;
    if (m_wakeups > 0) {
      // Woken for a queued completion (whoever wakes first takes it).
      --m_wakeups;
      break;
    }
    if (!standby) continue;
    const Sight now = Look();
    // Work that waited a whole tick, or no leader for a whole tick: the
    // waiters that left are busy; this one joins them. Under a backlog
    // that lasts, one more waiter joins each tick.
    if (LeftAlone(before, now)) break;
    // A leader sat in epoll_wait a whole tick with nothing queued: the
    // port is idle; the next leader to go wakes the standby.
    if (before.leader && now.leader && before.turns == now.turns && now.queued == 0 &&
        now.fetched == 0) {
      m_standbyIdle = true;
    }
    before = now;
  }
  --m_followers;
  if (m_wakeups > m_followers) m_wakeups = m_followers;
  if (standby) {
    m_hasStandby = false;
    m_standbyIdle = false;
    // Another follower takes the part.
    if (m_followers > 0) m_followerCv.notify_one();
  }
}

int32_t CompletionPort::Wait(Completion* out, int32_t timeout_ms, Waiter* waiter) {
  if (out == nullptr || m_epoll < 0) return kWaitClosed;
  // The thread's own completion, started by itself and done at once, comes
  // back without the port's lock.
  if (waiter != nullptr && !waiter->m_handOff.empty() &&
      waiter->m_handOffRun + 1 < Waiter::kHandOffRun) {
    ++waiter->m_handOffRun;
    *out = waiter->m_handOff.front();
    waiter->m_handOff.pop_front();
    if (!waiter->m_handOff.empty()) {
      std::lock_guard<std::mutex> lock(m_lock);
      Leave(waiter, false);
    }
    return kWaitCompleted;
  }
  using Clock = std::chrono::steady_clock;
  const bool timed = timeout_ms >= 0;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timed ? timeout_ms : 0);
  Lock lock(m_lock);
  bool leader = false;
  bool polled = false;  // an epoll_wait made during this call
  for (;;) {
    if (TakeReady(lock, out, waiter)) {
      Leave(waiter, leader);
      return kWaitCompleted;
    }
    if (!IsOpen()) {
      if (leader) Vacate();
      // Every waiter leaves, and a later one finds it closed before it sleeps.
      m_followerCv.notify_all();
      m_standbyCv.notify_all();
      if (m_inEpoll) KickLeader();
      return kWaitClosed;
    }
    int wait = -1;
    if (timed) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
      if (wait == 0 && (polled || (m_leader && !leader))) {
        if (leader) Vacate();
        return kWaitTimedOut;
      }
    }
    if (m_leader && !leader) {
      Follow(lock, timed, deadline);
      continue;
    }
    if (!leader) {
      leader = m_leader = true;
      ++m_leaderTurns;
    }
    m_inEpoll = true;
    lock.unlock();
    epoll_event events[Waiter::kBatch];
    const int n = ::epoll_wait(m_epoll, events, Waiter::kBatch, wait);
    const int err = errno;
    bool woken = false;
    lock.lock();
    m_inEpoll = false;
    polled = true;
    if (n < 0) {
      if (err == EINTR) continue;
      Vacate();
      return kWaitClosed;
    }
    for (int i = 0; i < n; ++i) {
      if (events[i].data.u64 == kWakeData) {
        woken = true;
      } else {
        m_fetched.push_back(Fetched{events[i].data.u64, events[i].events});
      }
    }
    if (woken) ConsumeWake();
  }
}

}  // namespace platform
