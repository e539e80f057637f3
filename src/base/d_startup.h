// Library start-up and clean-up, counted per process: the first user starts
// the socket layer, the last one stops it and closes the core log file.
#pragma once

#include <cstdint>

namespace orb {

// Any thread. Raises the user count; the first user starts the socket layer.
// Returns 0.
int32_t DStartup();
// Any thread. Lowers the user count; the last user (count 0 or below) stops
// the socket layer, closes the core logger's file and empties its prefix.
// Returns 0.
int32_t DCleanup();
// A snapshot of the user count.
int32_t DStartupUsers();

}  // namespace orb
