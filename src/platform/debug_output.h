// The debugger sink: text for an attached debugger, here the system log at
// debug priority.
#pragma once

namespace platform {

void DebugOutput(const char* text);

}  // namespace platform
