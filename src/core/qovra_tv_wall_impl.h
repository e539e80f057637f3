// The TV-wall interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_func_sender.h"
#include "core/qovra_tv_wall.h"

namespace Qovra {

// Sends by way of the QOVRAFuncSender base and adds no data member, so what an override needs must
// come from its arguments or from the entity given to the base.
class QOVRATvWall : public QOVRAFuncSender<IQOVRATvWall> {
 public:
  // The entity goes straight to the base, and nothing in this class deletes it.
  explicit QOVRATvWall(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncTvWall; }

  int32_t GetTvWallList() override;
  int32_t GetTvWallInfo(int32_t wallId) override;
  int32_t GetTvWallSchemeList(int32_t wallId) override;
  // type comes before deviceCode and taskId comes last, while ModifySchemeBaseInfo takes taskId
  // second. Both are int32_t, so swapped arguments still compile.
  int32_t GetTvWallSchemeInfo(int32_t wallId, int32_t type, const char* deviceCode,
                              int32_t taskId) override;
  int32_t ModifySchemeBaseInfo(int32_t wallId, int32_t taskId, const char* name,
                               const char* description) override;
  int32_t DelTvWallTask(int32_t wallId, int32_t taskId) override;
  // The record holds its task data as a pointer with a separate length; MapToTvWallMsg holds a
  // DataBlock in that place.
  int32_t MapToTvWall(const MapToTvWallInfo* info) override;
  int32_t DecoderConfig(const char* data, int32_t length) override;
  int32_t TvWallSchemeConfig(const char* name, const TvWallSchemeEntry* entries,
                             int32_t count) override;
  int32_t TvWallGetRunTask(const char* matrixId) override;
  int32_t TvWallPowerControl(const char* matrixId, int32_t tvIndex, int32_t subTvIndex,
                             bool on) override;
  int32_t TvWallSignalAdjust(const char* id, int32_t value1, const int32_t* four, int32_t value2,
                             int32_t value3) override;
  int32_t TvWallSignalAdjustEx(const char* id, int32_t value) override;
  int32_t Reserved(int32_t a, int32_t b) override;

 private:
  // The sending pattern towards the management-server module: -1 while its
  // login is missing.
  template <class Body, class Fill>
  int32_t SendToCms(int32_t cmdId, Fill&& fill);
};

}  // namespace Qovra
