// The national-standard devices interface (type 12): device-management
// commands for devices reached through GB/T 28181 (clock, status,
// information, manual recording, recovery, alarm reset, reboot), each
// through the server manager to the device server of the device, which
// sends it as an option request. Sent whatever the create type; the login
// is tested under create type 1. Operations return the sequence, or -1 when
// nothing was sent; a null SN is sent empty.
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"

namespace Qovra {

class IQOVRAGbt28181 : public IQOVRAFuncBase {
 public:
  // 1102 "AdjustTime": -1 for a null time.
  virtual int32_t AdjustTime(const char* deviceId, const char* time) = 0;
  // 1103 to 1110.
  virtual int32_t GetDeviceStatusInfo(const char* deviceId, const char* sn) = 0;
  virtual int32_t GetDeviceInfo(const char* deviceId, const char* sn) = 0;
  virtual int32_t StartManualRecord(const char* deviceId, const char* sn) = 0;
  virtual int32_t StopManualRecord(const char* deviceId, const char* sn) = 0;
  virtual int32_t DeviceRecovery(const char* deviceId, const char* sn) = 0;
  virtual int32_t StopRecovery(const char* deviceId, const char* sn) = 0;
  virtual int32_t DeviceAlarmReset(const char* deviceId, const char* sn) = 0;
  virtual int32_t DeviceReboot(const char* deviceId, const char* sn) = 0;
};

}  // namespace Qovra
