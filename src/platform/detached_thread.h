// A thread nobody joins: it frees what it holds when its body returns.
#pragma once

#include <functional>

namespace platform {

// Returns 0 when the thread runs, -1 when the OS refuses one (body is then
// dropped without running).
int StartDetachedThread(std::function<void()> body);

}  // namespace platform
