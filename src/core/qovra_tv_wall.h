// The TV-wall interface (type 9): the video walls the management server
// knows, their tasks (schemes), the matrix that puts a task or picture onto
// a wall, and the power of a wall screen, all through the management-server
// module. Sending operations return the sequence, or -1 when nothing was
// sent.
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"
#include "core/tv_wall_msgs.h"

namespace Qovra {

class IQOVRATvWall : public IQOVRAFuncBase {
 public:
  // 602, 603, 612.
  virtual int32_t GetTvWallList() = 0;
  virtual int32_t GetTvWallInfo(int32_t wallId) = 0;
  virtual int32_t GetTvWallSchemeList(int32_t wallId) = 0;
  // 613; a null device code is sent empty.
  virtual int32_t GetTvWallSchemeInfo(int32_t wallId, int32_t type, const char* deviceCode,
                                      int32_t taskId) = 0;
  // 615; null texts are sent empty.
  virtual int32_t ModifySchemeBaseInfo(int32_t wallId, int32_t taskId, const char* name,
                                       const char* description) = 0;
  // 614.
  virtual int32_t DelTvWallTask(int32_t wallId, int32_t taskId) = 0;
  // 604: -1 for a null record or a negative task-data length.
  virtual int32_t MapToTvWall(const MapToTvWallInfo* info) = 0;
  // Decoder configuration, scheme configuration and the running task have
  // no serving module: -1 (not offered), nothing sent.
  virtual int32_t DecoderConfig(const char* data, int32_t length) = 0;
  virtual int32_t TvWallSchemeConfig(const char* name, const TvWallSchemeEntry* entries,
                                     int32_t count) = 0;
  virtual int32_t TvWallGetRunTask(const char* matrixId) = 0;
  // 608: a screen switched on or off through the matrix.
  virtual int32_t TvWallPowerControl(const char* matrixId, int32_t tvIndex, int32_t subTvIndex,
                                     bool on) = 0;
  // Signal adjustment has no serving module either: -1 (not offered).
  virtual int32_t TvWallSignalAdjust(const char* id, int32_t value1, const int32_t* four,
                                     int32_t value2, int32_t value3) = 0;
  virtual int32_t TvWallSignalAdjustEx(const char* id, int32_t value) = 0;
  virtual int32_t Reserved(int32_t a, int32_t b) = 0;
};

}  // namespace Qovra
