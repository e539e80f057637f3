// The counted lock that socket objects share with their owners: a real,
// recursive lock (CThreadMutex) or none at all (CNullMutex) for objects that
// a single thread drives.
#pragma once

#include "axapi/ax_i_add_ref_able.h"
#include "platform/critical_section.h"

class CNewMutex : public AX_IAddRefAble {
 public:
  // Both return 0.
  virtual int Lock() = 0;
  virtual int Unlock() = 0;

 protected:
  CNewMutex() = default;
  ~CNewMutex() override = default;
};

// Recursive: the holder may lock again, and unlocks as often as it locked.
// A capability to the analysis, so that members it guards say so and a
// scope guard over it (AX_Guard<CNewMutex> too) counts as holding it.
class QOVRA_CAPABILITY("mutex") CThreadMutex : public CNewMutex {
 public:
  CThreadMutex() = default;
  // Public so that a pool can embed one; counted instances are released.
  ~CThreadMutex() override = default;

  // The lock is the object itself to the analysis; m_cs is how it is made.
  int Lock() override QOVRA_ACQUIRE() QOVRA_NO_THREAD_SAFETY_ANALYSIS {
    m_cs.Enter();
    return 0;
  }
  int Unlock() override QOVRA_RELEASE() QOVRA_NO_THREAD_SAFETY_ANALYSIS {
    m_cs.Leave();
    return 0;
  }

 private:
  platform::CriticalSection m_cs;
};

// No exclusion: guards only state that one thread touches.
class CNullMutex : public CNewMutex {
 public:
  CNullMutex() = default;
  ~CNullMutex() override = default;

  int Lock() override { return 0; }
  int Unlock() override { return 0; }
};
