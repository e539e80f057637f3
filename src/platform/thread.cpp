#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <cerrno>

namespace platform {

struct Thread::Impl {
  pthread_t handle{};
  bool started = false;
  std::function<void()> body;
  // Set by the thread once its body has returned. Shared, because the body
  // may destroy the Thread (and this Impl) before it returns.
  std::shared_ptr<std::atomic<bool>> ended;
};

namespace {

// The Impl of the thread running this code: lets a thread recognise itself
// without reading fields its starter writes.
thread_local const Thread::Impl* t_current_impl = nullptr;

void* ThreadMain(void* arg) {
  auto* impl = static_cast<Thread::Impl*>(arg);
  t_current_impl = impl;
  const std::shared_ptr<std::atomic<bool>> ended = impl->ended;
  impl->body();
  // impl may be gone here: only the shared flag and this thread's own
  // variable are touched.
  t_current_impl = nullptr;
  ended->store(true, std::memory_order_release);
  return nullptr;
}

}  // namespace

Thread::Thread() : m_impl(std::make_unique<Impl>()) {}

Thread::~Thread() {
  if (m_impl->started && !IsCurrent()) Join();
  if (m_impl->started) pthread_detach(m_impl->handle);
}

int Thread::Start(std::function<void()> body) {
  if (m_impl->started || !body) return -1;
  m_impl->body = std::move(body);
  m_impl->ended = std::make_shared<std::atomic<bool>>(false);
  // Set before the thread exists, so that the thread itself may read it.
  m_impl->started = true;
  if (pthread_create(&m_impl->handle, nullptr, &ThreadMain, m_impl.get()) != 0) {
    m_impl->started = false;
    m_impl->body = nullptr;
    return -1;
  }
  return 0;
}

int Thread::Join() {
  if (!m_impl->started) return 0;
  if (IsCurrent()) return -1;
  pthread_join(m_impl->handle, nullptr);
  m_impl->started = false;
  m_impl->body = nullptr;
  return 0;
}

bool Thread::Joinable() const { return m_impl->started; }

bool Thread::HasEnded() const {
  return m_impl->started && m_impl->ended && m_impl->ended->load(std::memory_order_acquire);
}

bool Thread::IsCurrent() const {
  return t_current_impl == m_impl.get();
}

void SetCurrentThreadName(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  char cut[kMaxThreadNameLength + 1];
  std::strncpy(cut, name, kMaxThreadNameLength);
  cut[kMaxThreadNameLength] = '\0';
  pthread_setname_np(pthread_self(), cut);
}

void GetCurrentThreadName(char* out, int size) {
  if (out == nullptr || size <= 0) return;
  char name[kMaxThreadNameLength + 1] = {0};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  std::strncpy(out, name, static_cast<size_t>(size) - 1);
  out[size - 1] = '\0';
}

int32_t CurrentThreadId() { return static_cast<int32_t>(syscall(SYS_gettid)); }

void SleepMs(uint32_t ms) {
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void YieldThread() { sched_yield(); }

}  // namespace platform
