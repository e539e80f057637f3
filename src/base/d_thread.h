// The base library's only way to start a thread. A DThread runs Run on its
// own OS thread; DRunner (d_runner.h) binds Run to a member function of an
// owner object.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/thread.h"

namespace orb {

class DThread {
 public:
  enum State : int32_t { kIdle = 1, kRunning = 2, kStopRequested = 3 };
  // Result of Start when the OS refuses a thread.
  static constexpr int32_t kStartFailed = -11;
  // Room for the debugger name: 15 characters and the NUL.
  static constexpr int32_t kNameSize = 16;

  DThread();
  // Stops (joins) a thread that is not idle. On the thread itself, where a
  // join would never return, the OS thread is left to end on its own. A
  // class that overrides Run or Process stops in its own destructor, as
  // DRunner does: here its part is already gone.
  virtual ~DThread();
  DThread(const DThread&) = delete;
  DThread& operator=(const DThread&) = delete;

  // Owner. 0 when the thread was started; -1 when it is already running (no
  // second thread is made) or when called on the thread itself while a stop
  // is pending; kStartFailed when the OS refuses (state back to idle). A
  // thread whose stop was requested, or whose body already returned, is
  // joined first, then started anew.
  virtual int32_t Start();
  // Any thread. Asks a running thread to stop (state 3); wakes nobody. 0.
  virtual int32_t SignalStop();
  // Owner, never the thread itself. Asks the thread to stop and joins it
  // without a time limit; state back to idle. 0 (also when idle); -1 when
  // called on the thread itself (refused: it would wait for itself).
  virtual int32_t Stop();
  // The thread body. Loops on Process while running: a negative result sets
  // state 3 and is returned, 0 sleeps 10 ms, a positive result loops at once.
  virtual int32_t Run();
  // One step of Run. The default does nothing and returns 0.
  virtual int32_t Process();

  // Any thread. A snapshot of the state.
  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  // Owner, before Start: the debugger name, cut to 15 characters.
  void SetName(const char* name);
  const char* GetName() const { return m_name; }
  // Any thread: true when called on this object's running thread.
  bool IsCurrentThread() const;

  // Start routine of the OS thread: names it, then runs Run.
  static void ThreadEntry(DThread* thread);

 protected:
  std::atomic<int32_t> m_state{kIdle};

 private:
  char m_name[kNameSize] = {0};
  platform::Thread m_thread;
};

}  // namespace orb
