// Bodies of the door and alarm-host commands (553 to 567) and their records.
#pragma once

#include <cstdint>
#include <vector>

#include "core/body_fields.h"
#include "core/data_block.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// Base of the requests that the server manager passes to the
// power-environment server of the device.
class PesBaseMsg : public QOVRACBMessage {
 public:
  char m_id[64] = {};  // a device id, or a channel id of the device
};

class SetDoorCmdMsg : public PesBaseMsg {
 public:
  int32_t m_cmdType = 0;
  int64_t m_startTime = 0;
  int64_t m_endTime = 0;
};

// Id kinds of SetAHostMsg.
enum AHostIdKind : int32_t {
  kAHostIdDevice = 1,
  kAHostIdAlarmInChannel = 2,
};

class SetAHostMsg : public PesBaseMsg {
 public:
  int32_t m_idKind = kAHostIdDevice;
  int32_t m_cmdType = 0;
  int64_t m_startTime = 0;
  int64_t m_endTime = 0;
};

// Always answered: an answer whose first entry carries no data is answered
// kReplyBadBody, never left to the caller's time-out.
class QueryAHostAbilityMsg : public PesBaseMsg {
 public:
  // out:
  char m_ability[64] = {};
  int32_t m_value1 = 1;
  uint8_t m_flag = 1;
  int32_t m_value2 = 0;
};

// One entry of a defence-area answer.
struct DefInfoItem {
  char m_channelId[64] = {};
  int32_t m_value = 0;
  int32_t m_specialValue = 0;  // receives 83 when the entry carries it
  uint8_t m_flag1 = 0;
  uint8_t m_flag2 = 0;
};

class QueryDefInfoMsg : public PesBaseMsg {
 public:
  int32_t m_value = 0;  // not read by the PES module
  std::vector<DefInfoItem> m_items;  // out
};

// One entry of a door answer.
struct DoorInfoItem {
  char m_channelId[64] = {};
  int32_t m_value = 0;
};

class QueryDoorInfoMsg : public PesBaseMsg {
 public:
  std::vector<DoorInfoItem> m_items;  // out
};

// A door-access record to store at the management server.
struct DoorAccessInfo {
  char m_doorId[64] = {};
  char m_doorName[32] = {};
  char m_orgCode[64] = {};
  char m_orgName[64] = {};
  char m_cardId[64] = {};
  char m_swipeName[64] = {};
  int64_t m_time = 0;
  char m_userName[64] = {};
  int32_t m_open = 0;
  int64_t m_operation = 0;
  char m_url[1024] = {};
  char m_url2[1024] = {};
  char m_url3[1024] = {};
  char m_url4[1024] = {};
  char m_remark[256] = {};
};

class SaveDoorInfoMsg : public QOVRACBMessage {
 public:
  DoorAccessInfo m_info;
};

class QueryCardInfoMsg : public QOVRACBMessage {
 public:
  char m_cameraId[64] = {};
  // out:
  char m_name[64] = {};
  int32_t m_gender = 0;
  char m_department[64] = {};
  char m_mobile[64] = {};
  char m_phone[64] = {};
  char m_remark[256] = {};
  char m_url[1024] = {};
};

class PecDevStatusNotifyMsg : public QOVRACBMessage {
 public:
  char m_deviceId[64] = {};
  int32_t m_status = 0;  // 1 online, 2 offline
};

class AHostReportMsg : public QOVRACBMessage {
 public:
  char m_channelId[64] = {};
  int32_t m_reportType = 1;
  int32_t m_reportType2 = 1;
  int32_t m_reportValue = 0;
  int64_t m_time = 0;
};

class DCtrlReportMsg : public QOVRACBMessage {
 public:
  char m_channelId[64] = {};
  int32_t m_doorState = 2;
  int64_t m_time = 0;
};

// A door picture moved by the FTP module.
class SavePicUrlMsg : public QOVRACBMessage, public FtpTransferFields {
 public:
  SavePicUrlMsg() { m_operation = kFtpUpload; }
};

class GetLinkResourceMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;  // out: the linked-resource document
};

class LinkResNotifyMsg : public QOVRACBMessage {
 public:
  int32_t m_changeKind = 1;  // 1 to 4
  char m_text[3072] = {};
};

class GetLinkChangeResourceMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;  // in: the request body; out: the answer's document
};

}  // namespace Qovra
