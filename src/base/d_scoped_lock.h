// The core's lock and its scoped guard. Every lock is recursive, as a Windows
// critical section is: the owning thread may enter again.
#pragma once

#include "platform/critical_section.h"

namespace orb {

using DCriticalSection = platform::CriticalSection;
// Enters on construction, leaves on destruction (also when unwinding).
using DScopedLock = platform::ScopedLock;

}  // namespace orb
