// The bay interface (type 8): picture monitors of checkpoint cameras at the
// picture server. Pictures reach the callback given at start on the picture
// server's RTP receive thread; the server's checkpoint and wanted-vehicle
// alarms arrive through this interface's callback category. Both operations
// send whatever the create type. They return the sequence, or -1 when
// nothing was sent.
#pragma once

#include <cstdint>

#include "core/bay_msgs.h"
#include "core/qovra_func_base.h"

namespace Qovra {

class IQOVRABay : public IQOVRAFuncBase {
 public:
  // 704: -1 while the picture server is not logged in.
  virtual int32_t StartPicMonitor(const char* cameraId, QOVRABayPicCallback fn, void* user) = 0;
  // 705, without any test.
  virtual int32_t StopPicMonitor(int32_t sessionId) = 0;
};

}  // namespace Qovra
