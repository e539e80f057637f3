// The unit of concurrency of the core: a first-in first-out list of messages
// served by exactly one worker thread, which hands them one at a time to
// OnMessage. Other threads reach a queue only by posting to it.
//
// The worker takes everything listed in one go under the lock and handles it
// outside; what it took still counts towards the maximum length and the queue
// size until handled, and goes back to the head of the list if the worker is
// stopped first. After a burst the worker waits a few microseconds for the
// rest of it; an idle worker busy-waits a few microseconds before it blocks,
// and a post signals the event only when the worker is blocked.
//
// The last release stops the worker before the object is destroyed; a
// class derived from it that is deleted otherwise stops the worker
// (StopWorkers) in its destructor, before its own members go.
#pragma once

#include <cassert>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/d_event.h"
#include "base/d_message.h"
#include "base/d_ref_obj.h"
#include "base/d_runner.h"

namespace orb {

class DMessageQueue : public DRefObj {
 public:
  // Results of PostMessage, Start and Stop.
  enum Result : int32_t {
    kOk = 0,
    kNotRunning = -1,   // post refused: the queue is not running
    kFull = -2,         // post refused: the list holds its maximum length
    kOnOwnWorker = -3,  // refused: a worker cannot start or join itself
  };
  // How long an idle worker sleeps before it looks at its stop request again.
  static constexpr int32_t kIdleWakeMs = 500;
  // Room for a worker name: 15 characters and the NUL.
  static constexpr int32_t kThreadNameSize = DThread::kNameSize;

  explicit DMessageQueue(int32_t maxLength);

  // Owner, before Start: names worker i "<name>_<i>" for the debugger (at
  // most 15 characters). The name is kept for later restarts.
  void SetThreadName(const char* name);

  // Owner, before Start. false: an idle worker blocks at once and a burst is
  // not let gather, for a queue whose posts come one at a time and far apart
  // (one per socket arrival, say), where either wait only burns the time
  // between them. true (the default) keeps both.
  void SetBusyWait(bool busyWait);

  // Owner (not the worker). Starts the worker; listed messages are delivered
  // in their order. kOk, also when already running (no second worker is
  // made); kOnOwnWorker when called on the worker itself.
  virtual int32_t Start();
  // Any thread, also the worker. Refuses later posts and asks the worker to
  // end after its current message; does not wait. kOk.
  virtual int32_t SignalStop();
  // Owner (not the worker). As SignalStop, then joins the worker, which
  // finishes its current message first. Messages still listed stay for the
  // next Start. kOk; kOnOwnWorker (nothing done) on the worker itself.
  virtual int32_t Stop();
  // Any thread. Lists msg with a reference of its own and wakes the worker:
  // kOk; kNotRunning or kFull when refused, and the message stays with the
  // caller. A null msg is kOk and lists nothing.
  virtual int32_t PostMessage(DMessage* msg);
  // Any thread. The number of listed messages (a snapshot).
  virtual int32_t GetQueueSize();
  // Worker only, outside the queue's lock: handles one message. The result
  // is not used.
  virtual int32_t OnMessage(DMessage* msg) = 0;

  // Owner, typically at final teardown: releases every listed message (they
  // may hold references that keep this queue alive). Returns their number.
  int32_t ClearMessages();
  // The last Release: the workers stop (their current message finished)
  // before any part of the object is destroyed, so no handler runs on a
  // half-destroyed queue, whatever its class's destructor does.
  void Destroy() override;
  using DRefObj::Destroy;  // the null-safe static form stays reachable

  // Any thread. A snapshot of the running flag.
  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  // Any thread: true on one of this queue's workers.
  bool IsWorkerThread();
  // Any thread: true where a "worker only" method may run: on a worker, or
  // anywhere while the queue does not run (its owner before Start or after
  // Stop). ORB_DCHECK_ON_WORKER checks it in debug builds.
  // The worker is asked first: a Stop that takes the workers away clears the
  // running mark before, under the lock IsWorkerThread takes, so a worker
  // that no longer counts as one always reads the queue as stopped (asked
  // the other way round, a Stop between the two reads failed the check).
  bool IsWorkerOrStopped() { return IsWorkerThread() || !IsRunning(); }
  int32_t GetMaxLength() const { return m_maxLength; }

 protected:
  // Stops the workers before the derived part is gone. On the worker itself
  // (the last reference dropped in OnMessage) it cannot join: the worker is
  // told to end without touching the queue again.
  ~DMessageQueue() override;

  // Body of every worker; the runner is its argument.
  int32_t WorkerLoop(DThread* runner);
  // Stop without the own-worker check; returns after the workers ended, or
  // at once when on a worker (which then ends by itself).
  void StopWorkers();

 private:
  using Worker = DRunner<DMessageQueue>;

  // Lock held: as many runners as workers, named from m_threadName.
  void EnsureWorkersLocked();
  // Worker, lock not held: a short busy-wait for a post before blocking.
  void SpinForPost(DThread* runner);
  // Worker, lock not held, after handling a burst of posts: lets the rest of
  // the burst gather before the lock is taken again. Taking each post as it
  // comes puts the worker on the poster's lock and list for every message,
  // and the poster, slowed at each, sets the pace of both.
  void GatherBurst(DThread* runner);

  // Looks at m_spinWake before an idle worker blocks: a few microseconds,
  // enough for the answer of a quick round trip to arrive.
  static constexpr int32_t kSpinChecks = 1000;
  // How long a burst gathers: some microseconds, far below what the
  // messages of a burst wait for anyway behind each other.
  static constexpr int32_t kGatherChecks = 500;

  const int32_t m_maxLength;
  const int32_t m_workerCount = 1;
  DEvent m_event;  // its lock is the queue's only lock; it guards the plain fields below
  std::deque<DRef<DMessage>> m_list;
  // m_list's size for GetQueueSize; beside the list, whose end the same
  // posts write.
  std::atomic<int32_t> m_listCount{0};
  std::vector<std::unique_ptr<Worker>> m_workers;
  char m_threadName[kThreadNameSize] = {0};
  bool m_busyWait = true;         // spins and gathers, see SetBusyWait
  bool m_workerWaiting = false;   // a worker may be blocked on m_event
  bool m_workerSpinning = false;  // the worker busy-waits on m_spinWake
  int32_t m_takenAtSwap = 0;     // what the worker took off the list last
  std::atomic<bool> m_running{false};
  // What the worker took off the list and has not handled yet. Written by
  // the worker only, on a cache line of its own.
  alignas(64) std::atomic<int32_t> m_takenCount{0};
  // Set by the first post while the worker spins; read by the spinning worker.
  alignas(64) std::atomic<bool> m_spinWake{false};
};

}  // namespace orb

// In a "worker only" method of a queue: a debug build stops where another
// thread calls it while the queue runs. Nothing in release builds.
#ifdef NDEBUG
#define ORB_DCHECK_ON_WORKER(queue) ((void)0)
#else
#define ORB_DCHECK_ON_WORKER(queue) assert((queue)->IsWorkerOrStopped())
#endif
