// Bodies of the national-standard (GB/T 28181) device commands (1102 to 1111).
#pragma once

#include "core/qovra_cb_message.h"

namespace Qovra {

// Base of the requests that the device-server module sends as option
// requests. An answer that lacks a required key is answered kReplyBadBody,
// with m_errorText naming the key ("GetParam Manu is NULL"), never left to
// the caller's time-out.
class GBTBaseMsg : public QOVRACBMessage {
 public:
  char m_errorText[64] = {};  // the reason of a refused or incomplete answer
  char m_serverId[32] = {};   // written by the server manager
  char m_deviceId[64] = {};
};

class AdjustTimeMsg : public GBTBaseMsg {
 public:
  char m_time[64] = {};
};

// Filled from a "DeviceStatusInfo" answer.
class GetDeviceStatusInfoMsg : public GBTBaseMsg {
 public:
  char m_text[64] = {};  // nothing fills it
  char m_record[32] = {};
  char m_deviceTime[64] = {};
  char m_devId[32] = {};
  char m_status[32] = {};
  char m_alarmNum[32] = {};
  char m_online[32] = {};
  char m_alarmId1[32] = {};
  char m_alarmStatus1[32] = {};
  char m_alarmId2[32] = {};
  char m_alarmStatus2[32] = {};
};

class GetDeviceStatusInfoExMsg : public GetDeviceStatusInfoMsg {
 public:
  char m_sn[64] = {};
};

// Filled from a "DeviceInfo" answer.
class GetDeviceInfoMsg : public GBTBaseMsg {
 public:
  char m_devId[32] = {};
  char m_text[32] = {};  // nothing fills it
  char m_devType[32] = {};
  char m_manu[32] = {};
  char m_model[32] = {};
  char m_firmware[32] = {};
  char m_maxCamera[32] = {};
  char m_maxAlarm[32] = {};
  char m_diskNum[32] = {};
  char m_diskTotal[32] = {};
  char m_diskUsed[32] = {};
  char m_diskRemained[32] = {};
  char m_encode[32] = {};
  char m_record[32] = {};
};

class GetDeviceInfoExMsg : public GetDeviceInfoMsg {
 public:
  char m_sn[64] = {};
};

// The option requests that carry only the device id and a serial text.
class GbtSnMsg : public GBTBaseMsg {
 public:
  char m_sn[64] = {};
};

class StartManualRecordMsg : public GbtSnMsg {};
class StopManualRecordMsg : public GbtSnMsg {};
class DeviceRecoveryMsg : public GbtSnMsg {};
class StopRecoveryMsg : public GbtSnMsg {};
class DeviceAlarmResetMsg : public GbtSnMsg {};
class DeviceRebootMsg : public GbtSnMsg {};

// A "DeviceAlarm" report of a device server.
class GbtDeviceAlarmNotifyMsg : public QOVRACBMessage {
 public:
  char m_devId[32] = {};
  char m_alarmPriority[32] = {};
  char m_alarmTime[64] = {};
  char m_alarmMethod[32] = {};
  char m_alarmDescription[128] = {};
  char m_longitude[32] = {};
  char m_latitude[32] = {};
};

}  // namespace Qovra
