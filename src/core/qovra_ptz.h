// The PTZ interface (type 3): camera commands through the server manager (on
// to the device server of the camera's device), preset lists and cruise
// tracks through the management-server module. Operations return the
// sequence; -1 when nothing was sent; -10 when the camera is not an encoder
// channel of the device tree and -8 when it lacks the PTZ right (a reply
// code, negated so that it never reads as a sequence).
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"

namespace Qovra {

class IQOVRAPtz : public IQOVRAFuncBase {
 public:
  // 203.
  virtual int32_t PtzDirection(int32_t direction, const char* cameraId, int32_t step,
                               bool stop) = 0;
  // 207: operation 0..5 is zoom, focus or iris in either sense.
  virtual int32_t PtzCameraOperation(int32_t operation, const char* cameraId, int32_t step,
                                     bool stop) = 0;
  // 208.
  virtual int32_t PtzSit(const char* cameraId, int32_t x, int32_t y, int32_t z) = 0;
  // 209.
  virtual int32_t PtzLockCamera(const char* cameraId, int32_t command) = 0;
  // 210 with switch codes 19, 20, 21.
  virtual int32_t PtzLightControl(const char* cameraId, bool on) = 0;
  virtual int32_t PtzRainBrushControl(const char* cameraId, bool on) = 0;
  virtual int32_t PtzInfraredControl(const char* cameraId, bool on) = 0;
  // 204.
  virtual int32_t QueryPrePoint(const char* cameraId) = 0;
  // 211; name may be null.
  virtual int32_t PtzPrePointOperation(int32_t operation, const char* cameraId,
                                       int32_t number, const char* name) = 0;
  // 205, 206: cruise tracks (-1 for a negative length).
  virtual int32_t QueryCruise(const char* cameraId) = 0;
  virtual int32_t SaveCruise(const char* cameraId, const char* data, int32_t length) = 0;
  // 203 with the stop flag clear.
  virtual int32_t PtzDirectionNoStop(int32_t direction, const char* cameraId, int32_t step) = 0;
  // 212: command 1 on, 2 off.
  virtual int32_t PtzControlOut(const char* cameraId, bool on) = 0;
  // 213, 214: a device's alarm inputs.
  virtual int32_t QueryAlarmIn(const char* channelId) = 0;
  virtual int32_t AlarmInEnable(const char* channelId, bool enable) = 0;
};

}  // namespace Qovra
