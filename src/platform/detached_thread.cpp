/*
 * Moves a callable to the heap and runs it on a detached pthread; the starter keeps ownership
 * until pthread_create succeeds, so a refused thread frees the callable without running it.
 */
#include "platform/detached_thread.h"

#include <pthread.h>

#include <memory>

namespace platform {

namespace {

void* DetachedMain(void* arg) {
  // Owned from the first statement, so the callable and its captures are destroyed as the body
  // returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

int StartDetachedThread(std::function<void()> body) {
  if (!body) return -1;
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return -1;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  const int rc = pthread_create(&handle, &attr, &DetachedMain, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return -1;
  owned.release();  // the thread owns it now
  return 0;
}

}  // namespace platform
