// A thread object whose thread calls Process() again and again until it
// returns a negative value or the owner stops it.
#pragma once

#include <atomic>
#include <cstdint>

#include "axapi/ax_os.h"

class ThreadBase {
 public:
  enum State { kStopped = 0, kRunning = 1, kStopping = 2 };

  ThreadBase();
  // Stops and joins the thread. A derived class whose Process() uses its own
  // members calls Stop() in its own destructor, because by the time this one
  // runs the derived part is gone. Destroyed inside Process() on its own
  // thread, it cannot join: the loop then ends without touching the object.
  virtual ~ThreadBase();
  ThreadBase(const ThreadBase&) = delete;
  ThreadBase& operator=(const ThreadBase&) = delete;

  // Owner's thread. Starts the thread when stopped; true also when it already
  // runs or is stopping and not yet joined (nothing is started then). False
  // only when the system refuses a thread.
  virtual bool Start();
  // Owner's thread. Asks the loop to end and joins it. From the object's own
  // thread it only asks and returns false; a later Stop() from the owner
  // joins.
  virtual bool Stop();
  // One step of the work; a negative result ends the thread. A step that
  // finds nothing to do waits or sleeps itself.
  virtual int Process() = 0;

  int GetState() const { return m_state.load(std::memory_order_acquire); }

  // The routine AX_OS::ThreadCreate runs. Always returns 0.
  static unsigned ThreadBody(ThreadBase* thread);

 protected:
  // Stop's thread, after the loop was asked to end and before the join: a
  // Process() that blocks on something of its own is woken here. Not called
  // from the base destructor (the derived part is gone by then).
  virtual void WakeForStop() {}

  uint32_t m_stackSize = 0;

 private:
  // The non-virtual body of Stop, also for the destructor (which does not wake).
  bool StopThread(bool wake);

  std::atomic<int> m_state{kStopped};
  AX_OS::ThreadHandle m_thread;
};
