// The intelligent interface (type 6): a camera's analysis rules, a people
// count in three steps (start, read by pages, stop) and a manual tracking
// box, each through the server manager to the device server of the camera's
// device. Operations return the sequence, or -1 when nothing was sent.
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"

namespace Qovra {

class IQOVRAIntelligent : public IQOVRAFuncBase {
 public:
  // 502; value is carried but read by no module.
  virtual int32_t GetIvsRule(const char* cameraId, int32_t value) = 0;
  // 503: the answer gives the record count and the query session.
  virtual int32_t QueryPersonCount(const char* cameraId, int32_t startTime, int32_t endTime,
                                   int32_t granularity) = 0;
  // 504: count records from firstRecord.
  virtual int32_t QueryPersonCountByPage(const char* cameraId, int32_t querySession,
                                         int32_t firstRecord, int32_t count) = 0;
  // 505.
  virtual int32_t StopQueryPersonCount(const char* cameraId, int32_t querySession) = 0;
  // 506: the box as left, top, right, bottom.
  virtual int32_t IntelligentManualTrack(const char* cameraId, int32_t object, int32_t left,
                                         int32_t top, int32_t right, int32_t bottom) = 0;
};

}  // namespace Qovra
