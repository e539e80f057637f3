#include "base/d_message_queue.h"

#include "base/d_str.h"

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
  DScopedLock lock(m_event.GetLock());
  if (!IsRunning()) return kNotRunning;
  if (static_cast<int32_t>(m_list.size()) >= m_maxLength) return kFull;
  m_list.emplace_back(msg);
  m_size.store(static_cast<int32_t>(m_list.size()), std::memory_order_relaxed);
  // A busy worker looks at the list before it waits again.
  if (m_workerWaiting) m_event.SignalLocked();
  return kOk;
}

int32_t DMessageQueue::GetQueueSize() { return m_size.load(std::memory_order_relaxed); }

int32_t DMessageQueue::ClearMessages() {
  std::deque<DRef<DMessage>> released;
  {
    DScopedLock lock(m_event.GetLock());
    released.swap(m_list);
    m_size.store(0, std::memory_order_relaxed);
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

int32_t DMessageQueue::WorkerLoop(DThread* runner) {
  auto stopRequested = [runner] { return runner->GetState() == DThread::kStopRequested; };
  DCriticalSection& lock = m_event.GetLock();
  while (!stopRequested()) {
    DRef<DMessage> msg;
    lock.Enter();
    while (!stopRequested() && m_list.empty()) {
      m_workerWaiting = true;
      m_event.WaitLocked(kIdleWakeMs);
      m_workerWaiting = false;
    }
    if (stopRequested()) {
      lock.Leave();
      break;
    }
    msg.Swap(m_list.front());
    m_list.pop_front();
    m_size.store(static_cast<int32_t>(m_list.size()), std::memory_order_relaxed);
    lock.Leave();

    OnMessage(msg.Get());
    msg.Release();
    if (t_destroyedOnWorker == this) {
      t_destroyedOnWorker = nullptr;
      return 0;  // the queue is gone; touch nothing
    }
  }
  return 0;
}

}  // namespace orb
