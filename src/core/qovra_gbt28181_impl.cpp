/*
 * Every operation ends in SendWithText, which posts one request holding a device id and a single
 * text to the server manager's queue. AdjustTime passes the time as that text; the others pass
 * their SN through SendWithSn and differ only in command id and body class.
 */
#include "core/qovra_gbt28181_impl.h"

#include "core/gbt_msgs.h"
#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

template <class Body, class Owner, size_t N>
int32_t QOVRAGbt28181::SendWithText(int32_t cmdId, const char* deviceId,
                                    char (Owner::*field)[N], const char* text) {
  // Both tests come before a body is built, so a refused call uses no sequence. IsLoginMissing is
  // true only under create type 1; with create type 2 the call goes on, and kAnyCreateType below
  // then lets SendRequest post it.
  if (deviceId == nullptr || IsLoginMissing()) return -1;
  return Send<Body>(
      cmdId, kModuleServerMgr,
      [&](Body& b) {
        orb::DFieldCopy(b.m_deviceId, deviceId);
        orb::DFieldCopy(b.*field, text);  // a null text leaves it empty
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRAGbt28181::AdjustTime(const char* deviceId, const char* time) {
  // Tested here because SendWithText accepts a null text and would send the command with an empty
  // time.
  if (time == nullptr) return -1;
  return SendWithText<AdjustTimeMsg>(kCmdAdjustTime, deviceId, &AdjustTimeMsg::m_time, time);
}

int32_t QOVRAGbt28181::GetDeviceStatusInfo(const char* deviceId, const char* sn) {
  return SendWithSn<GetDeviceStatusInfoExMsg>(kCmdGetDeviceStatusInfo, deviceId, sn);
}

int32_t QOVRAGbt28181::GetDeviceInfo(const char* deviceId, const char* sn) {
  return SendWithSn<GetDeviceInfoExMsg>(kCmdGetDeviceInfo, deviceId, sn);
}

int32_t QOVRAGbt28181::StartManualRecord(const char* deviceId, const char* sn) {
  return SendWithSn<StartManualRecordMsg>(kCmdStartManualRecord, deviceId, sn);
}

int32_t QOVRAGbt28181::StopManualRecord(const char* deviceId, const char* sn) {
  return SendWithSn<StopManualRecordMsg>(kCmdStopManualRecord, deviceId, sn);
}

int32_t QOVRAGbt28181::DeviceRecovery(const char* deviceId, const char* sn) {
  return SendWithSn<DeviceRecoveryMsg>(kCmdDeviceRecovery, deviceId, sn);
}

int32_t QOVRAGbt28181::StopRecovery(const char* deviceId, const char* sn) {
  return SendWithSn<StopRecoveryMsg>(kCmdStopRecovery, deviceId, sn);
}

int32_t QOVRAGbt28181::DeviceAlarmReset(const char* deviceId, const char* sn) {
  return SendWithSn<DeviceAlarmResetMsg>(kCmdDeviceAlarmReset, deviceId, sn);
}

int32_t QOVRAGbt28181::DeviceReboot(const char* deviceId, const char* sn) {
  // A sequence returned here means only that the request was queued, not that the device has
  // rebooted.
  return SendWithSn<DeviceRebootMsg>(kCmdDeviceReboot, deviceId, sn);
}

}  // namespace Qovra
