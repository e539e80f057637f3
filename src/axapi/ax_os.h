// Thread start and the millisecond clock of the media runtime.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class Thread;
}
class ThreadBase;

namespace AX_OS {

// A joinable thread; empty while none runs.
using ThreadHandle = std::unique_ptr<platform::Thread>;

// Starts a thread that runs thread's loop (ThreadBase's thread body) at once.
// thread_id (may be null) receives the new thread's OS id before the call
// returns; only then does the call wait for the thread to run. With
// handle null the thread runs detached; otherwise *handle receives it, to be
// joined by its owner. stack_size 0 means the system default (the only size
// any owner uses; other sizes are taken as the default too). Returns 0, or -1
// when the system refuses a thread.
int ThreadCreate(uint32_t* thread_id, uint32_t stack_size, ThreadBase* thread,
                 ThreadHandle* handle);

// Milliseconds of the high-resolution counter, truncated; never decreases.
int64_t GetTickMs();

}  // namespace AX_OS
