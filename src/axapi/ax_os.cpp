#include "axapi/ax_os.h"

#include <cerrno>
#include <memory>

#include "axapi/thread_base.h"
#include "base/d_logger.h"
#include "platform/clock.h"
#include "platform/detached_thread.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace AX_OS {

int ThreadCreate(uint32_t* thread_id, uint32_t /*stack_size*/, ThreadBase* thread,
                 ThreadHandle* handle) {
  // The id is only known on the new thread; a caller that asks for it waits
  // for it. Shared, because the new thread may still be inside Set() when the
  // waiter wakes and returns.
  auto started = std::make_shared<platform::Event>(true);
  auto id = std::make_shared<uint32_t>(0);
  auto body = [started, id, thread] {
    *id = static_cast<uint32_t>(platform::CurrentThreadId());
    started->Set();
    ThreadBase::ThreadBody(thread);
  };
  int rc;
  if (handle != nullptr) {
    // Stored before the thread exists: its own Stop() reads the handle.
    *handle = std::make_unique<platform::Thread>();
    rc = (*handle)->Start(body);
    if (rc != 0) handle->reset();
  } else {
    rc = platform::StartDetachedThread(body);
  }
  if (rc != 0) {
    ORB_MEDIA_LOG_ERROR("_beginthreadex failed, errno %d", errno);
    return -1;
  }
  // Starting many threads one after the other must not pay a scheduling
  // round each, so only a caller that needs the id waits.
  if (thread_id == nullptr) return 0;
  started->Wait(platform::Event::kInfinite);
  *thread_id = *id;
  return 0;
}

int64_t GetTickMs() {
  const double frequency = static_cast<double>(platform::PerfFrequency());
  const double value = static_cast<double>(platform::PerfCounter());
  return static_cast<int64_t>(value / frequency * 1000.0);
}

}  // namespace AX_OS
