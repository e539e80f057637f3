// Bodies of the PTZ, alarm-input and device-server commands (203 to 220).
#pragma once

#include <cstdint>

#include "core/data_block.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// Base of the camera commands that the server manager passes to the device
// server of the camera's device.
class ServerBaseMsg : public QOVRACBMessage {
 public:
  char m_serverId[32] = {};  // written by the server manager
  char m_cameraId[64] = {};
};

class PtzDirectionMsg : public ServerBaseMsg {
 public:
  int32_t m_direction = 0;
  int32_t m_step = -1;
  uint8_t m_stop = 0;
  char m_spareText16[16] = {};
  char m_spareText512[512] = {};
};

// Number of preset entries of a preset-list answer.
constexpr int32_t kPtzPresetEntries = 128;

// One preset entry as the server sends it (36 bytes, no padding).
struct PtzPresetEntry {
  uint8_t m_number = 0;
  char m_text[3] = {};
  char m_name[32] = {};
};
static_assert(sizeof(PtzPresetEntry) == 36, "preset entries follow each other unpadded");

class PtzPointQueryMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  uint8_t m_count = 0;  // out
  PtzPresetEntry m_points[kPtzPresetEntries] = {};
};

class PtzCruiseQueryMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  char m_data[7168] = {};  // out
};

class PtzSaveCruiseMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  DataBlock m_data;
};

class PtzCameraOperationMsg : public ServerBaseMsg {
 public:
  uint8_t m_operation = 0;
  uint8_t m_operType = 0;
  int32_t m_step = 0;
  uint8_t m_stop = 0;
};

class PtzSitMsg : public ServerBaseMsg {
 public:
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_z = 0;
};

class PtzLockCameraMsg : public ServerBaseMsg {
 public:
  int32_t m_command = 1;
  int32_t m_value = 0;  // the entity's value; no module reads it
  // out, when the lock is refused: the current holder.
  char m_clientName[64] = {};
  int32_t m_level = 0;
};

// Switch codes of PtzOpenOperMsg.
enum PtzSwitchCode : int32_t {
  kPtzLight = 19,
  kPtzWiper = 20,
  kPtzInfrared = 21,
};

class PtzOpenOperMsg : public ServerBaseMsg {
 public:
  int32_t m_switchCode = 0;  // PtzSwitchCode
  uint8_t m_on = 0;
};

class PtzPrePointOperMsg : public ServerBaseMsg {
 public:
  int32_t m_point = 0;
  char m_name[256] = {};
  int32_t m_operation = 1;
};

class PtzCtrlOutMsg : public ServerBaseMsg {
 public:
  int32_t m_command = 1;
};

class QueryAlarmInMsg : public ServerBaseMsg {};

class AlarmInEnableMsg : public ServerBaseMsg {
 public:
  uint8_t m_enable = 0;  // 1 enables
};

class AlarmInReportMsg : public QOVRACBMessage {
 public:
  char m_channelId[64] = {};
  uint8_t m_enabled = 0;
};

class PtzNotifyMsg : public QOVRACBMessage {
 public:
  int32_t m_channelNo = 0;
  char m_deviceId[64] = {};
  int32_t m_level = -1;
  char m_clientName[64] = {};
  uint8_t m_msgType = 255;
};

// Device status values of the device tree.
enum DeviceStatus : int32_t {
  kDeviceOnline = 1,
  kDeviceOffline = 2,
};

class DevStatusNotifyMsg : public QOVRACBMessage {
 public:
  char m_deviceId[64] = {};
  uint8_t m_status = kDeviceOffline;  // DeviceStatus
};

}  // namespace Qovra
