// Recursive lock with the semantics of a Windows critical section: the owning
// thread may enter again, and must leave as often as it entered.
#pragma once

#include <mutex>

#include "platform/thread_annotations.h"

namespace platform {

class QOVRA_CAPABILITY("mutex") CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() QOVRA_ACQUIRE() { m_mutex.lock(); }
  void Leave() QOVRA_RELEASE() { m_mutex.unlock(); }
  bool TryEnter() QOVRA_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

  // For std::unique_lock / std::condition_variable_any.
  void lock() QOVRA_ACQUIRE() { m_mutex.lock(); }
  void unlock() QOVRA_RELEASE() { m_mutex.unlock(); }
  bool try_lock() QOVRA_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

 private:
  std::recursive_mutex m_mutex;
};

// Enters on construction, leaves on destruction.
class QOVRA_SCOPED_CAPABILITY ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& cs) QOVRA_ACQUIRE(cs) : m_cs(cs) { m_cs.Enter(); }
  ~ScopedLock() QOVRA_RELEASE() { m_cs.Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& m_cs;
};

}  // namespace platform
