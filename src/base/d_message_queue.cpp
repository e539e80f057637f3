#include "base/d_message_queue.h"

#include <iterator>

#include "base/d_str.h"
#include "platform/cpu_relax.h"

namespace orb {
namespace {

// Set by a queue destroyed on its own worker, so that the worker leaves the
// loop without touching the freed queue.
thread_local const DMessageQueue* t_destroyedOnWorker = nullptr;

}  // namespace

DMessageQueue::DMessageQueue(int32_t maxLength) : m_maxLength(maxLength) {}

DMessageQueue::~DMessageQueue() {
  StopWorkers();
  if (IsWorkerThread()) t_destroyedOnWorker = this;
  ClearMessages();
  DScopedLock lock(m_event.GetLock());
  m_workers.clear();  // on a worker: detaches it
}

void DMessageQueue::Destroy() {
  StopWorkers();  // on a worker: asks it to end, which it does after OnMessage
  delete this;
}

void DMessageQueue::SetThreadName(const char* name) {
  DScopedLock lock(m_event.GetLock());
  DStrCopy(m_threadName, name != nullptr ? name : "", kThreadNameSize);
  EnsureWorkersLocked();
}

void DMessageQueue::EnsureWorkersLocked() {
  while (static_cast<int32_t>(m_workers.size()) < m_workerCount)
    m_workers.push_back(std::make_unique<Worker>());
  for (size_t i = 0; i < m_workers.size(); ++i) {
    if (m_threadName[0] == '\0') continue;
    char name[kThreadNameSize];
    DSnprintf(name, sizeof name, "%s_%d", m_threadName, static_cast<int>(i));
    m_workers[i]->SetName(name);
  }
}

void DMessageQueue::SetBusyWait(bool busyWait) {
  DScopedLock lock(m_event.GetLock());
  m_busyWait = busyWait;
}

int32_t DMessageQueue::Start() {
  std::vector<Worker*> workers;
  {
    DScopedLock lock(m_event.GetLock());
    if (IsWorkerThread()) return kOnOwnWorker;
    if (IsRunning()) return kOk;
    EnsureWorkersLocked();
    for (auto& worker : m_workers) workers.push_back(worker.get());
  }
  // A worker asked to stop but not yet joined is joined first, outside the
  // lock: it takes the lock to see its stop request.
  for (Worker* worker : workers)
    if (worker->GetState() == DThread::kStopRequested) worker->Stop();
  DScopedLock lock(m_event.GetLock());
  for (Worker* worker : workers) {
    worker->Bind(this, &DMessageQueue::WorkerLoop, Worker::kModeOnce);
    worker->Start();  // a start failure leaves the messages listed
  }
  m_running.store(true, std::memory_order_release);
  return kOk;
}

int32_t DMessageQueue::SignalStop() {
  DScopedLock lock(m_event.GetLock());
  m_running.store(false, std::memory_order_release);
  for (auto& worker : m_workers) {
    worker->SignalStop();
    m_event.SignalLocked();
  }
  return kOk;
}

int32_t DMessageQueue::Stop() {
  if (IsWorkerThread()) return kOnOwnWorker;
  StopWorkers();
  return kOk;
}

void DMessageQueue::StopWorkers() {
  std::vector<std::unique_ptr<Worker>> stopping;
  {
    DScopedLock lock(m_event.GetLock());
    m_running.store(false, std::memory_order_release);
    for (auto& worker : m_workers) {
      worker->SignalStop();
      m_event.SignalLocked();
    }
    if (IsWorkerThread()) return;  // cannot join itself; it ends after OnMessage
    stopping.swap(m_workers);
  }
  // Joined outside the lock: the worker takes it to see its stop request.
  for (auto& worker : stopping) worker->Stop();
  m_event.Reset();
}

int32_t DMessageQueue::PostMessage(DMessage* msg) {
  if (msg == nullptr) return kOk;
  bool wake = false;
  {
    DScopedLock lock(m_event.GetLock());
    if (!IsRunning()) return kNotRunning;
    // The limit counts what the worker took and has not handled yet. That is
    // at most what it took last; only near the limit is the exact count read.
    const int32_t listed = static_cast<int32_t>(m_list.size());
    if (listed + m_takenAtSwap >= m_maxLength &&
        listed + m_takenCount.load(std::memory_order_acquire) >= m_maxLength)
      return kFull;
    m_list.emplace_back(msg);
    m_listCount.store(static_cast<int32_t>(m_list.size()), std::memory_order_release);
    // A busy or spinning worker looks at the list before it blocks again;
    // only a blocked one needs the event, and only from the first post.
    if (m_workerWaiting) {
      m_workerWaiting = false;
      m_event.SetFlagLocked();
      wake = true;
    } else if (m_workerSpinning) {
      m_workerSpinning = false;
      m_spinWake.store(true, std::memory_order_release);
    }
  }
  if (wake) m_event.Wake();
  return kOk;
}

int32_t DMessageQueue::GetQueueSize() {
  return m_listCount.load(std::memory_order_acquire) +
         m_takenCount.load(std::memory_order_acquire);
}

int32_t DMessageQueue::ClearMessages() {
  std::deque<DRef<DMessage>> released;
  {
    DScopedLock lock(m_event.GetLock());
    released.swap(m_list);
    m_listCount.store(0, std::memory_order_release);
  }
  // Released outside the lock: a message's destructor may post here.
  return static_cast<int32_t>(released.size());
}

bool DMessageQueue::IsWorkerThread() {
  DScopedLock lock(m_event.GetLock());
  for (auto& worker : m_workers)
    if (worker->IsCurrentThread()) return true;
  return false;
}

void DMessageQueue::SpinForPost(DThread* runner) {
  for (int32_t i = 0; i < kSpinChecks; ++i) {
    if (m_spinWake.load(std::memory_order_acquire)) return;
    if (runner->GetState() == DThread::kStopRequested) return;
    platform::CpuRelax();
  }
}

void DMessageQueue::GatherBurst(DThread* runner) {
  // Touches nothing a poster writes: the posts of the burst go on meanwhile
  // without meeting the worker.
  for (int32_t i = 0; i < kGatherChecks; ++i) {
    if ((i & 63) == 0 && runner->GetState() == DThread::kStopRequested) return;
    platform::CpuRelax();
  }
}

int32_t DMessageQueue::WorkerLoop(DThread* runner) {
  auto stopRequested = [runner] { return runner->GetState() == DThread::kStopRequested; };
  // Messages taken off the list in one go, handled one at a time in order;
  // they count in m_takenCount until handled.
  std::deque<DRef<DMessage>> taken;
  bool spun = false;
  m_event.GetLock().Enter();
  while (!stopRequested()) {
    if (m_list.empty()) {
      if (!spun && m_busyWait) {
        // A post that follows closely is taken without sleeping; the first
        // post flips m_spinWake, a line nobody else writes meanwhile.
        m_workerSpinning = true;
        m_spinWake.store(false, std::memory_order_relaxed);
        m_event.GetLock().Leave();
        SpinForPost(runner);
        m_event.GetLock().Enter();
        m_workerSpinning = false;
        spun = true;
      } else {
        m_workerWaiting = true;
        m_event.WaitLocked(kIdleWakeMs);
        m_workerWaiting = false;
      }
      continue;
    }
    spun = false;
    taken.swap(m_list);
    m_takenAtSwap = static_cast<int32_t>(taken.size());
    m_listCount.store(0, std::memory_order_release);
    m_takenCount.store(m_takenAtSwap, std::memory_order_release);
    m_event.GetLock().Leave();

    while (!taken.empty()) {
      DRef<DMessage> msg(std::move(taken.front()));
      taken.pop_front();
      m_takenCount.store(static_cast<int32_t>(taken.size()), std::memory_order_release);
      OnMessage(msg.Get());
      msg.Release();
      if (t_destroyedOnWorker == this) {
        t_destroyedOnWorker = nullptr;
        return 0;  // the queue is gone; touch nothing (taken dies here)
      }
      if (stopRequested()) break;
    }
    if (m_takenAtSwap > 1 && m_busyWait) GatherBurst(runner);
    m_event.GetLock().Enter();
  }
  if (!taken.empty()) {
    // Not handled: back to the head of the list, in order, for the next Start.
    m_list.insert(m_list.begin(), std::make_move_iterator(taken.begin()),
                  std::make_move_iterator(taken.end()));
    m_listCount.store(static_cast<int32_t>(m_list.size()), std::memory_order_release);
  }
  m_takenAtSwap = 0;
  m_takenCount.store(0, std::memory_order_release);
  m_event.GetLock().Leave();
  return 0;
}

}  // namespace orb
