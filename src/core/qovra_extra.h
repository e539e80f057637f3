// The extra interface (type 10): the electronic map's areas, the areas each
// device belongs to, the client's area rights, the last GPS and device
// states and a device's on-screen display. Requests go to the extra module
// (the last two state queries to the management-server module) whatever the
// create type and without a login test; they return the sequence, or -1
// when nothing was sent. The reads work on the area document the extra
// module holds, under its area lock, on the caller's thread.
#pragma once

#include <cstdint>

#include "base/d_str.h"
#include "core/qovra_func_base.h"
#include "toolkit/xml_area.h"

namespace Qovra {

class IQOVRAExtra_M : public IQOVRAFuncBase {
 public:
  // 1002 to 1005: the area list, the relations, one area's points, the
  // rights.
  virtual int32_t AskForAreaInfo() = 0;
  virtual int32_t AskForDevAreaRelation() = 0;
  virtual int32_t AskForAreaPoints(int32_t areaId) = 0;
  virtual int32_t AskForAreaRights() = 0;
  // 1006, 1007, to the management-server module.
  virtual int32_t AskForLastGpsStatus() = 0;
  virtual int32_t AskForLastDevStatus() = 0;
  // Reads: copies of the tables; the document's answers. Empty, -1 or false
  // while there is no extra module.
  virtual QovraToolKit::AreaMap GetAreaInfos() = 0;
  virtual QovraToolKit::DeviceAreaMap GetDevAreaRelations() = 0;
  virtual bool IsRightEnabled(int32_t bit) = 0;
  virtual int32_t GetAreaInfo(int32_t areaId, AreaInfo* info) = 0;
  virtual int32_t GetAreaCountByType(int32_t areaType) = 0;
  virtual int32_t GetDevAreaCount(orb::DStr deviceId) = 0;
  virtual bool IsAreaNameUsed(orb::DStr name) = 0;
  // 1008: the area with count points (its own points are ignored); -1 for
  // a negative count or null points with a count.
  virtual int32_t AddArea(AreaInfo area, const AreaPoint* points, int32_t count) = 0;
  // 1009.
  virtual int32_t DelArea(int32_t areaId) = 0;
  // 1010: the area's attributes under areaId; its points stay as held.
  virtual int32_t ModArea(int32_t areaId, AreaInfo area) = 0;
  // 1012, 1013: the extra module changes the relation table and answers.
  virtual int32_t AddAreaInDev(orb::DStr deviceId, int32_t areaId, int32_t areaType) = 0;
  virtual int32_t DelAreaInDev(orb::DStr deviceId, int32_t areaId) = 0;
  // 1011: the relations this client changed.
  virtual int32_t UploadRelation() = 0;
  // 1016.
  virtual int32_t SetDeviceOsdInfo(orb::DStr deviceId, orb::DStr osdText) = 0;
};

}  // namespace Qovra
