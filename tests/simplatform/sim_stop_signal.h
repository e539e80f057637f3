// How qovra-simplatform learns that it should stop: SIGTERM or SIGINT, or
// its standard input reaching its end. The only file of the simulated
// platform that calls the OS directly (signals and the standard input).
#pragma once

namespace simplatform {

enum class SimStopReason { kSignal, kInputClosed };

// Blocks until a stop is asked for. With watch_input false the standard
// input is not looked at (for a server run with its input at /dev/null).
SimStopReason WaitForStopRequest(bool watch_input);

}  // namespace simplatform
