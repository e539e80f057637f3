#include "base/d_thread.h"

#include "base/d_str.h"

namespace orb {
namespace {

constexpr uint32_t kIdleStepSleepMs = 10;

}  // namespace

DThread::DThread() = default;

DThread::~DThread() {
  if (GetState() != kIdle) DThread::Stop();
}

int32_t DThread::Start() {
  const int32_t state = GetState();
  // A body that returned on its own leaves the state running: such a thread
  // is joined and started anew, a live one is not started twice.
  if (state == kRunning && !m_thread.HasEnded()) return -1;
  if (state != kIdle && DThread::Stop() != 0) return -1;
  m_state.store(kRunning, std::memory_order_release);
  if (m_thread.Start([this] { ThreadEntry(this); }) != 0) {
    m_state.store(kIdle, std::memory_order_release);
    return kStartFailed;
  }
  return 0;
}

int32_t DThread::SignalStop() {
  int32_t running = kRunning;
  m_state.compare_exchange_strong(running, kStopRequested, std::memory_order_acq_rel);
  return 0;
}

int32_t DThread::Stop() {
  if (GetState() == kIdle) return 0;
  if (IsCurrentThread()) return -1;
  SignalStop();
  m_thread.Join();
  m_state.store(kIdle, std::memory_order_release);
  return 0;
}

int32_t DThread::Run() {
  if (GetState() != kRunning) return 0;
  while (GetState() == kRunning) {
    const int32_t r = Process();
    if (r < 0) {
      m_state.store(kStopRequested, std::memory_order_release);
      return r;
    }
    if (r == 0) platform::SleepMs(kIdleStepSleepMs);
  }
  return 0;
}

int32_t DThread::Process() { return 0; }

void DThread::SetName(const char* name) { DStrCopy(m_name, name != nullptr ? name : "", kNameSize); }

// By the thread's own identity, not its OS id: an id is reused once its
// thread has ended, and a stopped thread may wait long to be joined.
bool DThread::IsCurrentThread() const { return m_thread.IsCurrent(); }

void DThread::ThreadEntry(DThread* thread) {
  if (thread->m_name[0] != '\0') platform::SetCurrentThreadName(thread->m_name);
  // Nothing of the object is touched after Run: the object may be gone.
  thread->Run();
}

}  // namespace orb
