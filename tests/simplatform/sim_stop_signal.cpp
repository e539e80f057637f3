/*
 * Waits in short polls, checking between them a flag that the signal handler sets and, if asked,
 * draining standard input until it ends.
 */
#include "simplatform/sim_stop_signal.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace simplatform {
namespace {

// Nothing resets this, so after one signal every later wait returns kSignal at once.
volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

// Checks the flag this often while waiting on the input.
constexpr int kWakeMs = 100;

}  // namespace

SimStopReason WaitForStopRequest(bool watch_input) {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  bool input_open = watch_input;
  while (g_stop == 0) {
    if (!input_open) {
      poll(nullptr, 0, kWakeMs);
      continue;
    }
    struct pollfd entry = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&entry, 1, kWakeMs);
    // A timeout (0) and a poll interrupted by a signal (-1) both lead back to the flag check.
    if (ready <= 0) continue;
    if (entry.revents & POLLNVAL) {
      input_open = false;  // no usable input: signals only
      continue;
    }
    // The bytes are dropped; reading them keeps poll from reporting the same input again.
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return SimStopReason::kInputClosed;
  }
  return SimStopReason::kSignal;
}

}  // namespace simplatform
