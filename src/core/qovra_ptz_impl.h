// The PTZ interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_func_sender.h"
#include "core/qovra_ptz.h"

namespace Qovra {

class QOVRAPtz : public QOVRAFuncSender<IQOVRAPtz> {
 public:
  // Bit value of the PTZ right in a channel's rights mask.
  static constexpr uint64_t kPtzRight = 8;

  explicit QOVRAPtz(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncPtz; }

  int32_t PtzDirection(int32_t direction, const char* cameraId, int32_t step,
                       bool stop) override;
  int32_t PtzCameraOperation(int32_t operation, const char* cameraId, int32_t step,
                             bool stop) override;
  int32_t PtzSit(const char* cameraId, int32_t x, int32_t y, int32_t z) override;
  int32_t PtzLockCamera(const char* cameraId, int32_t command) override;
  int32_t PtzLightControl(const char* cameraId, bool on) override;
  int32_t PtzRainBrushControl(const char* cameraId, bool on) override;
  int32_t PtzInfraredControl(const char* cameraId, bool on) override;
  int32_t QueryPrePoint(const char* cameraId) override;
  int32_t PtzPrePointOperation(int32_t operation, const char* cameraId, int32_t number,
                               const char* name) override;
  int32_t QueryCruise(const char* cameraId) override;
  int32_t SaveCruise(const char* cameraId, const char* data, int32_t length) override;
  int32_t PtzDirectionNoStop(int32_t direction, const char* cameraId, int32_t step) override;
  int32_t PtzControlOut(const char* cameraId, bool on) override;
  int32_t QueryAlarmIn(const char* channelId) override;
  int32_t AlarmInEnable(const char* channelId, bool enable) override;

 private:
  // The checks before a camera command: 0 to go on, -1 for a null id or a
  // missing login, -8 when the channel lacks the PTZ right, -10 when it is
  // not in the tree (not under the platform create type).
  int32_t CheckCamera(const char* cameraId, bool checkRight);
  int32_t Direction(int32_t direction, const char* cameraId, int32_t step, bool stop,
                    bool checkRight);
  int32_t Switch(int32_t code, const char* cameraId, bool on);
};

}  // namespace Qovra
