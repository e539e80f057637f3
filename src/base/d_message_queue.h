// The unit of concurrency of the core: a first-in first-out list of messages
// served by exactly one worker thread, which hands them one at a time to
// OnMessage. Other threads reach a queue only by posting to it.
#pragma once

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
  // Any thread. A snapshot of the running flag.
  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  // Any thread: true on one of this queue's workers.
  bool IsWorkerThread();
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

  const int32_t m_maxLength;
  const int32_t m_workerCount = 1;
  DEvent m_event;  // its lock guards everything below
  std::deque<DRef<DMessage>> m_list;
  std::vector<std::unique_ptr<Worker>> m_workers;
  char m_threadName[kThreadNameSize] = {0};
  bool m_workerWaiting = false;  // a worker may be blocked on m_event
  std::atomic<bool> m_running{false};
  std::atomic<int32_t> m_size{0};
};

}  // namespace orb
