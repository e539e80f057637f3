// The callback a timer calls. It lives inside a counted object (a module);
// references taken on it keep that object alive.
#pragma once

#include <cstdint>

#include "base/d_ref_obj.h"

namespace orb {

class DTimerHandler : public DRefInterface {
 public:
  // Timer thread, outside every lock of the timer manager: the timer id
  // fired. One call may still follow a KillTimer of that id, so a handler
  // checks the id. The result is not used.
  virtual int32_t OnTimer(int32_t id) = 0;

 protected:
  explicit DTimerHandler(DRefObj* owner = nullptr) : DRefInterface(owner) {}
};

}  // namespace orb
