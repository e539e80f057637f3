// The extra interface's implementation; it keeps no state, not even the
// area being edited: that travels in the request.
#pragma once

#include "core/qovra_extra.h"
#include "core/qovra_func_sender.h"

namespace Qovra {

class ExtraAreaReader;

class QOVRAExtra_M : public QOVRAFuncSender<IQOVRAExtra_M> {
 public:
  explicit QOVRAExtra_M(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncExtra_M; }

  int32_t AskForAreaInfo() override;
  int32_t AskForDevAreaRelation() override;
  int32_t AskForAreaPoints(int32_t areaId) override;
  int32_t AskForAreaRights() override;
  int32_t AskForLastGpsStatus() override;
  int32_t AskForLastDevStatus() override;
  QovraToolKit::AreaMap GetAreaInfos() override;
  QovraToolKit::DeviceAreaMap GetDevAreaRelations() override;
  bool IsRightEnabled(int32_t bit) override;
  int32_t GetAreaInfo(int32_t areaId, AreaInfo* info) override;
  int32_t GetAreaCountByType(int32_t areaType) override;
  int32_t GetDevAreaCount(orb::DStr deviceId) override;
  bool IsAreaNameUsed(orb::DStr name) override;
  int32_t AddArea(AreaInfo area, const AreaPoint* points, int32_t count) override;
  int32_t DelArea(int32_t areaId) override;
  int32_t ModArea(int32_t areaId, AreaInfo area) override;
  int32_t AddAreaInDev(orb::DStr deviceId, int32_t areaId, int32_t areaType) override;
  int32_t DelAreaInDev(orb::DStr deviceId, int32_t areaId) override;
  int32_t UploadRelation() override;
  int32_t SetDeviceOsdInfo(orb::DStr deviceId, orb::DStr osdText) override;

 private:
  // Sends Body to the module of target under any create type.
  template <class Body, class Fill>
  int32_t SendAny(int32_t cmdId, int32_t target, Fill&& fill);
  // The extra module's reads; null when there is none.
  ExtraAreaReader* Reader();
};

}  // namespace Qovra
