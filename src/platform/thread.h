// OS thread: start on a function, join, a debugger name, the OS thread id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Longest name the debugger shows (Linux and Windows alike: 15 + NUL).
constexpr int kMaxThreadNameLength = 15;

class Thread {
 public:
  Thread();
  ~Thread();  // joins a thread that is still joinable, unless it is itself
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Returns 0, or -1 when a thread is already started and not joined, or when
  // the OS refuses to create one.
  int Start(std::function<void()> body);
  // Returns 0 once the thread has ended (also when none was started), -1 when
  // called on the thread itself (a self-join would never return).
  int Join();
  bool Joinable() const;
  // True when a started thread's body has returned (it still wants a Join).
  bool HasEnded() const;
  // True when the calling thread is this thread.
  bool IsCurrent() const;

 struct Impl;  // defined in thread.cpp

 private:
  std::unique_ptr<Impl> m_impl;
};

// Names the calling thread for the debugger; longer names are cut to 15
// characters, an empty name changes nothing.
void SetCurrentThreadName(const char* name);
// The calling thread's name as the debugger sees it.
void GetCurrentThreadName(char* out, int size);
// The OS thread id, for log lines.
int32_t CurrentThreadId();
void SleepMs(uint32_t ms);
void YieldThread();

}  // namespace platform
