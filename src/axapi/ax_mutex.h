// The plain (uncounted) recursive lock of the media runtime and its scope
// lock.
#pragma once

#include "platform/critical_section.h"

class AX_Mutex {
 public:
  AX_Mutex() = default;
  ~AX_Mutex() { Destroy(); }
  AX_Mutex(const AX_Mutex&) = delete;
  AX_Mutex& operator=(const AX_Mutex&) = delete;

  void Lock() { m_cs.Enter(); }
  void Unlock() { m_cs.Leave(); }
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
class AX_Guard {
 public:
  explicit AX_Guard(Mutex& mutex) : m_lock(&mutex) {
    m_lock->Lock();
    m_held = 0;
  }
  virtual ~AX_Guard() { Release(); }
  AX_Guard(const AX_Guard&) = delete;
  AX_Guard& operator=(const AX_Guard&) = delete;

  void Release() {
    if (m_held == -1) return;
    m_held = -1;
    m_lock->Unlock();
  }

 private:
  Mutex* m_lock;
  int m_held = -1;  // 0 while held, -1 once released
};
