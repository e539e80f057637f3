// A hint to the CPU inside a short busy-wait: lets a sibling hyper-thread
// run and saves power. Not a system call.
#pragma once

namespace platform {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield" ::: "memory");
#endif
}

}  // namespace platform
