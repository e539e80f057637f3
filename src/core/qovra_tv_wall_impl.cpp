/*
 * Sends the TV-wall requests to the management-server module and refuses the operations that no
 * module serves. Requests go through SendToCms, which tests the login and then gives Send the
 * command id and a lambda that fills the message. Wall, task and screen numbers are passed on
 * without a range test; MapToTvWall alone checks its input first, because it reads a record and a
 * length. The refused operations ignore their arguments and the login alike.
 */
#include "core/qovra_tv_wall_impl.h"

#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

namespace {

// What an operation without a serving module returns: a success would tell
// the caller that something happened.
constexpr int32_t kNotOffered = -1;

}  // namespace

// The caller names Body, and Fill is deduced from its lambda. As the definition is here and not in
// a header, these operations can use it but another source file could not instantiate it.
template <class Body, class Fill>
int32_t QOVRATvWall::SendToCms(int32_t cmdId, Fill&& fill) {
  // Tested before Send, so fill does not run without a login.
  if (IsLoginMissing()) return -1;
  return Send<Body>(cmdId, kModuleCms, std::forward<Fill>(fill));
}

int32_t QOVRATvWall::GetTvWallList() {
  // The request has no fields to set, so the lambda captures nothing and only reports the message
  // as ready.
  return SendToCms<GetTvWallListMsg>(kCmdGetTvWallList, [](GetTvWallListMsg&) { return true; });
}

int32_t QOVRATvWall::GetTvWallInfo(int32_t wallId) {
  return SendToCms<GetTvWallInfoMsg>(kCmdGetTvWallInfo, [&](GetTvWallInfoMsg& b) {
    b.m_wallId = wallId;
    return true;
  });
}

int32_t QOVRATvWall::GetTvWallSchemeList(int32_t wallId) {
  return SendToCms<GetTvWallSchemeListMsg>(kCmdGetTvWallSchemeList,
                                           [&](GetTvWallSchemeListMsg& b) {
                                             b.m_wallId = wallId;
                                             return true;
                                           });
}

int32_t QOVRATvWall::GetTvWallSchemeInfo(int32_t wallId, int32_t type, const char* deviceCode,
                                         int32_t taskId) {
  return SendToCms<GetTvWallSchemeInfoMsg>(kCmdGetTvWallSchemeInfo,
                                           [&](GetTvWallSchemeInfoMsg& b) {
                                             b.m_wallId = wallId;
                                             b.m_type = type;
                                             // deviceCode needs no null test, since a null one
                                             // leaves the field empty.
                                             orb::DFieldCopy(b.m_deviceCode, deviceCode);
                                             b.m_taskId = taskId;
                                             return true;
                                           });
}

int32_t QOVRATvWall::ModifySchemeBaseInfo(int32_t wallId, int32_t taskId, const char* name,
                                          const char* description) {
  return SendToCms<ModifySchemeBaseInfoMsg>(kCmdModifySchemeBaseInfo,
                                            [&](ModifySchemeBaseInfoMsg& b) {
                                              b.m_wallId = wallId;
                                              b.m_taskId = taskId;
                                              // Both texts go out on each call, so the message
                                              // cannot tell a null name or description from an
                                              // empty one.
                                              orb::DFieldCopy(b.m_name, name);
                                              orb::DFieldCopy(b.m_description, description);
                                              return true;
                                            });
}

int32_t QOVRATvWall::DelTvWallTask(int32_t wallId, int32_t taskId) {
  return SendToCms<DelTvWallTaskMsg>(kCmdDelTvWallTask, [&](DelTvWallTaskMsg& b) {
    b.m_wallId = wallId;
    b.m_taskId = taskId;
    return true;
  });
}

int32_t QOVRATvWall::MapToTvWall(const MapToTvWallInfo* info) {
  // The fill reads through info unchecked, so null must stop here. A negative length must too,
  // because the cast to uint32_t below would turn -1 into 4294967295.
  if (info == nullptr || info->m_taskDataLength < 0) return -1;
  return SendToCms<MapToTvWallMsg>(kCmdMapToTvWall, [&](MapToTvWallMsg& b) {
    b.m_type = info->m_type;
    orb::DFieldCopy(b.m_matrixId, info->m_matrixId);
    b.m_tvIndex = info->m_tvIndex;
    b.m_subTvIndex = info->m_subTvIndex;
    b.m_tvType = info->m_tvType;
    b.m_splitNum = info->m_splitNum;
    b.m_left = info->m_left;
    b.m_top = info->m_top;
    b.m_width = info->m_width;
    b.m_height = info->m_height;
    // A length of 0 carries no task data, whatever the pointer.
    if (info->m_taskData == nullptr || info->m_taskDataLength == 0) return true;
    // Assign's own result is returned, which makes this the one fill here that can report
    // something other than true. A null pointer with a length of 20 does not get this far and is
    // sent without task data.
    return b.m_taskData.Assign(info->m_taskData,
                               static_cast<uint32_t>(info->m_taskDataLength));
  });
}

int32_t QOVRATvWall::TvWallPowerControl(const char* matrixId, int32_t tvIndex,
                                        int32_t subTvIndex, bool on) {
  return SendToCms<TvWallPowerControlMsg>(kCmdTvWallPowerControl,
                                          [&](TvWallPowerControlMsg& b) {
                                            orb::DFieldCopy(b.m_matrixId, matrixId);
                                            b.m_tvIndex = tvIndex;
                                            b.m_subTvIndex = subTvIndex;
                                            // The switch travels as a number, 1 for on and 0 for
                                            // off.
                                            b.m_powerOn = on ? 1 : 0;
                                            return true;
                                          });
}

// The parameters stay unnamed because nothing reads them, so even a null data pointer is accepted.
int32_t QOVRATvWall::DecoderConfig(const char*, int32_t) { return kNotOffered; }

int32_t QOVRATvWall::TvWallSchemeConfig(const char*, const TvWallSchemeEntry*, int32_t) {
  return kNotOffered;
}

int32_t QOVRATvWall::TvWallGetRunTask(const char*) { return kNotOffered; }

int32_t QOVRATvWall::TvWallSignalAdjust(const char*, int32_t, const int32_t*, int32_t,
                                        int32_t) {
  return kNotOffered;
}

// A caller cannot tell this -1 from the one a missing login gives to the operations that do send.
int32_t QOVRATvWall::TvWallSignalAdjustEx(const char*, int32_t) { return kNotOffered; }

int32_t QOVRATvWall::Reserved(int32_t, int32_t) { return kNotOffered; }

}  // namespace Qovra
