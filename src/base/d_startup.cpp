/*
 * Counts users in one process-wide atomic: the step from 0 to 1 starts the sockets, and a clean-up
 * that leaves 0 ends them.
 */
#include "base/d_startup.h"

#include <atomic>

#include "base/d_logger.h"
#include "platform/socket.h"

namespace orb {
namespace {

std::atomic<int32_t> g_users{0};

}  // namespace

int32_t DStartup() {
  if (g_users.fetch_add(1) + 1 == 1) platform::SocketStartup();
  return 0;
}

int32_t DCleanup() {
  int32_t users = g_users.load();
  int32_t left;
  do {
    left = users > 0 ? users - 1 : 0;  // a surplus clean-up does not go below 0
  } while (!g_users.compare_exchange_weak(users, left));
  // A surplus clean-up also gets 0 here and repeats both calls.
  if (left == 0) {
    platform::SocketCleanup();
    DLogger::Core().CloseFileAndClearPrefix();
  }
  return 0;
}

int32_t DStartupUsers() { return g_users.load(); }

}  // namespace orb
