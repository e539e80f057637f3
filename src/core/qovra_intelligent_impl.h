// The intelligent interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_func_sender.h"
#include "core/qovra_intelligent.h"

namespace Qovra {

class QOVRAIntelligent : public QOVRAFuncSender<IQOVRAIntelligent> {
 public:
  explicit QOVRAIntelligent(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncIntelligent; }

  int32_t GetIvsRule(const char* cameraId, int32_t value) override;
  int32_t QueryPersonCount(const char* cameraId, int32_t startTime, int32_t endTime,
                           int32_t granularity) override;
  int32_t QueryPersonCountByPage(const char* cameraId, int32_t querySession,
                                 int32_t firstRecord, int32_t count) override;
  int32_t StopQueryPersonCount(const char* cameraId, int32_t querySession) override;
  int32_t IntelligentManualTrack(const char* cameraId, int32_t object, int32_t left,
                                 int32_t top, int32_t right, int32_t bottom) override;

 private:
  // Copies the camera id and lets fill write the rest; -1 for a null id or
  // a missing login.
  template <class Body, class Fill>
  int32_t SendForCamera(int32_t cmdId, const char* cameraId, Fill&& fill);
};

}  // namespace Qovra
