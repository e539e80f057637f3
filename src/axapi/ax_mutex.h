// The plain (uncounted) recursive lock of the media runtime and its scope
// lock.
#pragma once

#include "platform/critical_section.h"

class QOVRA_CAPABILITY("mutex") AX_Mutex {
 public:
  AX_Mutex() = default;
  ~AX_Mutex() { Destroy(); }
  AX_Mutex(const AX_Mutex&) = delete;
  AX_Mutex& operator=(const AX_Mutex&) = delete;

  // The lock is the object itself to the analysis; m_cs is how it is made.
  void Lock() QOVRA_ACQUIRE() QOVRA_NO_THREAD_SAFETY_ANALYSIS { m_cs.Enter(); }
  void Unlock() QOVRA_RELEASE() QOVRA_NO_THREAD_SAFETY_ANALYSIS { m_cs.Leave(); }
  // Retires the lock; a second call (or the destructor after it) does
  // nothing. Only the owner calls it, with nobody holding the lock.
  void Destroy() { m_destroyed = 1; }
  bool IsDestroyed() const { return m_destroyed != 0; }

 private:
  platform::CriticalSection m_cs;
  int m_destroyed = 0;
};

// Locks on construction; unlocks at Release or destruction, whichever comes
// first.
template <class Mutex>
class QOVRA_SCOPED_CAPABILITY AX_Guard {
 public:
  explicit AX_Guard(Mutex& mutex) QOVRA_ACQUIRE(mutex) : m_lock(&mutex) {
    m_lock->Lock();
    m_held = 0;
  }
  virtual ~AX_Guard() QOVRA_RELEASE() { Release(); }
  AX_Guard(const AX_Guard&) = delete;
  AX_Guard& operator=(const AX_Guard&) = delete;

  // (Released early or at the end: the analysis sees the end only.)
  void Release() QOVRA_NO_THREAD_SAFETY_ANALYSIS {
    if (m_held == -1) return;
    m_held = -1;
    m_lock->Unlock();
  }

 private:
  Mutex* m_lock;
  int m_held = -1;  // 0 while held, -1 once released
};
