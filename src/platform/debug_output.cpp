/*
 * Sends text to the system log through a fixed "%s" format, so percent signs in it stay literal;
 * null is dropped.
 */
#include "platform/debug_output.h"

#include <syslog.h>

namespace platform {

void DebugOutput(const char* text) {
  if (text == nullptr) return;
  syslog(LOG_DEBUG, "%s", text);
}

}  // namespace platform
