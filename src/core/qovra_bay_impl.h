// The bay interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_bay.h"
#include "core/qovra_func_sender.h"

namespace Qovra {

class QOVRABay : public QOVRAFuncSender<IQOVRABay> {
 public:
  explicit QOVRABay(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncBay; }

  int32_t StartPicMonitor(const char* cameraId, QOVRABayPicCallback fn, void* user) override;
  int32_t StopPicMonitor(int32_t sessionId) override;
};

}  // namespace Qovra
