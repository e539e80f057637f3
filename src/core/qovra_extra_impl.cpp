/*
 * Splits the extra interface into two paths. A request goes through SendAny, which has the body
 * filled in before it is posted to a module's queue; the call returns at once with a sequence, and
 * the answer goes to the callback module. A read posts nothing: Reader finds the extra module and
 * the call is made on it directly, with a fixed fallback value when it is not there.
 */
#include "core/qovra_extra_impl.h"

#include "core/extra_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module_capabilities.h"

namespace Qovra {

namespace {

// The area's attributes, as both area requests carry them.
void FillArea(AddAreaMsg& b, const AreaInfo& area) {
  // Neither the area's id nor its points are copied here, so each caller adds what its own request
  // needs. ModArea passes its body here too, so ModAreaMsg has to remain usable as an AddAreaMsg.
  b.m_areaType = area.areatype;
  orb::DFieldCopy(b.m_attr, area.areaattr);
  orb::DFieldCopy(b.m_name, area.areaname);
  b.m_maxSpeed = area.maxspeed;
  b.m_carLimit = area.carlimit;
}

// Fill step for requests with nothing to set. It must return true, because Send takes false as a
// failed fill and posts nothing.
template <class Body>
bool NoFields(Body&) {
  return true;
}

}  // namespace

template <class Body, class Fill>
int32_t QOVRAExtra_M::SendAny(int32_t cmdId, int32_t target, Fill&& fill) {
  // Without the explicit rule Send falls back to kPlatformOnly, and an entity of create type 2,
  // for example, would get -1 from SendRequest.
  return Send<Body>(cmdId, target, std::forward<Fill>(fill), kAnyCreateType);
}

ExtraAreaReader* QOVRAExtra_M::Reader() {
  // The cast gives null both for a missing module and for a queue object that does not implement
  // ExtraAreaReader, so callers need only one test. The pointer is looked up for each read and not
  // kept.
  return dynamic_cast<ExtraAreaReader*>(m_services->GetModuleQueue(kModuleExtra));
}

int32_t QOVRAExtra_M::AskForAreaInfo() {
  return SendAny<AskForAreaInfoMsg>(kCmdAskForAreaInfo, kModuleExtra,
                                    &NoFields<AskForAreaInfoMsg>);
}

int32_t QOVRAExtra_M::AskForDevAreaRelation() {
  return SendAny<AskForDevAreaRelationMsg>(kCmdAskForDevAreaRelation, kModuleExtra,
                                           &NoFields<AskForDevAreaRelationMsg>);
}

int32_t QOVRAExtra_M::AskForAreaPoints(int32_t areaId) {
  return SendAny<AskForAreaPointsMsg>(kCmdAskForAreaPoints, kModuleExtra,
                                      [&](AskForAreaPointsMsg& b) {
                                        b.m_areaId = areaId;
                                        return true;
                                      });
}

int32_t QOVRAExtra_M::AskForAreaRights() {
  return SendAny<AskForAreaRightsMsg>(kCmdAskForAreaRights, kModuleExtra,
                                      &NoFields<AskForAreaRightsMsg>);
}

int32_t QOVRAExtra_M::AskForLastGpsStatus() {
  return SendAny<AskForLastGpsStatusMsg>(kCmdAskForLastGpsStatus, kModuleCms,
                                         &NoFields<AskForLastGpsStatusMsg>);
}

int32_t QOVRAExtra_M::AskForLastDevStatus() {
  return SendAny<AskForLastDevStatusMsg>(kCmdAskForLastDevStatus, kModuleCms,
                                         &NoFields<AskForLastDevStatusMsg>);
}

QovraToolKit::AreaMap QOVRAExtra_M::GetAreaInfos() {
  ExtraAreaReader* reader = Reader();
  return reader != nullptr ? reader->GetAreaInfos() : QovraToolKit::AreaMap();
}

QovraToolKit::DeviceAreaMap QOVRAExtra_M::GetDevAreaRelations() {
  ExtraAreaReader* reader = Reader();
  return reader != nullptr ? reader->GetDevAreaRelations() : QovraToolKit::DeviceAreaMap();
}

bool QOVRAExtra_M::IsRightEnabled(int32_t bit) {
  ExtraAreaReader* reader = Reader();
  return reader != nullptr && reader->IsRightEnabled(bit);
}

int32_t QOVRAExtra_M::GetAreaInfo(int32_t areaId, AreaInfo* info) {
  ExtraAreaReader* reader = Reader();
  // Without a reader, info is left untouched.
  return reader != nullptr ? reader->GetAreaInfo(areaId, info) : -1;
}

int32_t QOVRAExtra_M::GetAreaCountByType(int32_t areaType) {
  ExtraAreaReader* reader = Reader();
  // Without a reader the count is 0, not -1, so the caller cannot tell a missing module from a
  // type with no areas.
  return reader != nullptr ? reader->GetAreaCountByType(areaType) : 0;
}

int32_t QOVRAExtra_M::GetDevAreaCount(orb::DStr deviceId) {
  ExtraAreaReader* reader = Reader();
  return reader != nullptr ? reader->GetDevAreaCount(deviceId) : 0;
}

bool QOVRAExtra_M::IsAreaNameUsed(orb::DStr name) {
  ExtraAreaReader* reader = Reader();
  return reader != nullptr && reader->IsAreaNameUsed(name);
}

int32_t QOVRAExtra_M::AddArea(AreaInfo area, const AreaPoint* points, int32_t count) {
  // Null points with count 0 pass and send an area without points; null with 3, or a count of -1,
  // returns here before a body is built or a sequence used.
  if (count < 0 || (points == nullptr && count > 0)) return -1;
  return SendAny<AddAreaMsg>(kCmdAddArea, kModuleExtra, [&](AddAreaMsg& b) {
    FillArea(b, area);
    // The fill runs inside Send on the caller's thread, so the points are copied before AddArea
    // returns and the capture by reference stays valid.
    b.m_points.assign(points, points + count);
    return true;
  });
}

int32_t QOVRAExtra_M::DelArea(int32_t areaId) {
  return SendAny<DelAreaMsg>(kCmdDelArea, kModuleExtra, [&](DelAreaMsg& b) {
    b.m_areaId = areaId;
    return true;
  });
}

int32_t QOVRAExtra_M::ModArea(int32_t areaId, AreaInfo area) {
  return SendAny<ModAreaMsg>(kCmdModArea, kModuleExtra, [&](ModAreaMsg& b) {
    FillArea(b, area);
    // The id comes from the argument, since FillArea sets none.
    b.m_areaId = areaId;
    return true;
  });
}

int32_t QOVRAExtra_M::AddAreaInDev(orb::DStr deviceId, int32_t areaId, int32_t areaType) {
  return SendAny<AddAreaInDevMsg>(kCmdAddAreaInDev, kModuleExtra, [&](AddAreaInDevMsg& b) {
    // Moving is fine here because deviceId is this call's own copy and Send runs the fill at most
    // once.
    b.m_deviceId = std::move(deviceId);
    b.m_areaId = areaId;
    b.m_areaType = areaType;
    return true;
  });
}

int32_t QOVRAExtra_M::DelAreaInDev(orb::DStr deviceId, int32_t areaId) {
  return SendAny<DelAreaInDevMsg>(kCmdDelAreaInDev, kModuleExtra, [&](DelAreaInDevMsg& b) {
    b.m_deviceId = std::move(deviceId);
    b.m_areaId = areaId;
    return true;
  });
}

int32_t QOVRAExtra_M::UploadRelation() {
  return SendAny<UploadRelationMsg>(kCmdUploadRelation, kModuleExtra,
                                    &NoFields<UploadRelationMsg>);
}

int32_t QOVRAExtra_M::SetDeviceOsdInfo(orb::DStr deviceId, orb::DStr osdText) {
  return SendAny<SetDeviceOsdInfoMsg>(kCmdSetDeviceOsdInfo, kModuleExtra,
                                      [&](SetDeviceOsdInfoMsg& b) {
                                        b.m_deviceId = std::move(deviceId);
                                        b.m_osdText = std::move(osdText);
                                        return true;
                                      });
}

}  // namespace Qovra
