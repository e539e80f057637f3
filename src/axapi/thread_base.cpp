#include "axapi/thread_base.h"

#include "platform/thread.h"

namespace {

// The object whose loop runs on this thread: how Stop() recognises its own
// thread without reading the handle its starter writes.
thread_local const ThreadBase* t_current = nullptr;
// Set by an object destroyed on its own thread (inside Process), so that the
// loop ends without touching the freed object.
thread_local const ThreadBase* t_destroyedOnOwnThread = nullptr;

}  // namespace

ThreadBase::ThreadBase() = default;

ThreadBase::~ThreadBase() {
  if (t_current == this) t_destroyedOnOwnThread = this;
  StopThread(false);
}

unsigned ThreadBase::ThreadBody(ThreadBase* thread) {
  if (thread == nullptr) return 0;
  t_current = thread;
  while (thread->m_state.load(std::memory_order_acquire) == kRunning) {
    const int result = thread->Process();
    if (t_destroyedOnOwnThread == thread) {
      t_destroyedOnOwnThread = nullptr;
      t_current = nullptr;
      return 0;  // the object is gone; touch nothing
    }
    if (result < 0) {
      thread->m_state.store(kStopping, std::memory_order_release);
      break;
    }
  }
  return 0;
}

bool ThreadBase::Start() {
  if (m_state.load(std::memory_order_acquire) != kStopped) return true;
  // Running before the thread exists, so that its first test passes.
  m_state.store(kRunning, std::memory_order_release);
  if (AX_OS::ThreadCreate(nullptr, m_stackSize, this, &m_thread) != 0) {
    m_state.store(kStopped, std::memory_order_release);
    return false;
  }
  return true;
}

bool ThreadBase::Stop() { return StopThread(true); }

bool ThreadBase::StopThread(bool wake) {
  if (m_state.load(std::memory_order_acquire) == kStopped) return true;
  m_state.store(kStopping, std::memory_order_release);
  if (t_current == this) return false;
  if (wake) WakeForStop();
  if (m_thread) m_thread->Join();
  m_thread.reset();
  m_state.store(kStopped, std::memory_order_release);
  return true;
}
