// Bodies of the alarm commands (452 to 466) and the records they carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/body_fields.h"
#include "core/data_block.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// One alarm scheme as the management server lists it.
struct AlarmSchemeInfo {
  uint32_t m_status = 0;
  uint32_t m_schemeId = 0;
  char m_name[256] = {};
  uint32_t m_templateId = 0;
  char m_description[512] = {};
};

// One time template.
struct TimeTemplateInfo {
  int32_t m_id = 0;
  char m_name[64] = {};
  char m_remark[256] = {};
  char m_flag[512] = {};
};

// The condition of an alarm count or alarm list query.
struct AlarmQueryInfo {
  char m_channelId[64] = {};
  int64_t m_startTime = 0;  // the request carries the low 32 bits
  int64_t m_endTime = 0;
  int32_t m_alarmLevel = 16;
  int32_t m_reserved = 0;
  int32_t m_source = 1;
  int32_t m_alarmType = 0;
  int32_t m_deviceType = 1;
};

// The confirmation of one alarm.
struct AlarmConfirmInfo {
  char m_channelId[64] = {};
  int64_t m_alarmTime = 0;
  int64_t m_confirmTime = 0;
  int32_t m_alarmLevel = 16;
  int32_t m_reserved = 0;
  int32_t m_alarmType = 0;
  char m_message[1024] = {};
  int32_t m_status = 1;  // sent as one byte
  char m_text[64] = {};  // not sent
};

// One stored alarm exactly as the alarm server sends it: the alarm-list
// answer is an array of these 4520-byte records (little-endian), copied into
// memory unchanged. Fields are named by their byte offset; their meaning is
// the alarm server's.
struct AlarmInfoItem {
  static constexpr size_t kWireSize = 4520;

  int32_t m_value0 = 0;
  int32_t m_value4 = 1;
  char m_text8[64] = {};
  int32_t m_value72 = 0;
  int32_t m_value76 = 0;
  int32_t m_value80 = 0;
  int32_t m_value84 = 0;
  uint8_t m_value88 = 0;
  uint8_t m_pad89[3] = {};
  int32_t m_value92 = 0;
  char m_text96[4096] = {};
  char m_text4192[256] = {};
  int32_t m_value4448 = 1;
  int32_t m_value4452 = 16;
  char m_text4456[64] = {};
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "alarm items are copied as they arrive");
static_assert(std::is_trivially_copyable<AlarmInfoItem>::value, "alarm items are copied as bytes");
static_assert(sizeof(AlarmInfoItem) == AlarmInfoItem::kWireSize, "the wire record is 4520 bytes");
static_assert(offsetof(AlarmInfoItem, m_value72) == 72 && offsetof(AlarmInfoItem, m_value88) == 88 &&
                  offsetof(AlarmInfoItem, m_value92) == 92 &&
                  offsetof(AlarmInfoItem, m_text96) == 96 &&
                  offsetof(AlarmInfoItem, m_text4192) == 4192 &&
                  offsetof(AlarmInfoItem, m_value4448) == 4448 &&
                  offsetof(AlarmInfoItem, m_text4456) == 4456,
              "alarm item offsets are the wire's");

class GetSchemeListMsg : public QOVRACBMessage {
 public:
  std::vector<AlarmSchemeInfo> m_schemes;  // out
};

class GetSchemeFileMsg : public QOVRACBMessage {
 public:
  uint32_t m_schemeId = 0;
  // out:
  uint32_t m_status = 0;
  char m_name[256] = {};
  uint32_t m_templateId = 0;
  char m_description[512] = {};
  DataBlock m_document;
};

class SaveSchemeFileMsg : public QOVRACBMessage {
 public:
  uint32_t m_status = 0;
  uint32_t m_schemeId = 0;
  char m_name[256] = {};
  uint32_t m_templateId = 0;
  char m_description[512] = {};
  DataBlock m_document;
};

class DelSchemeFileMsg : public QOVRACBMessage {
 public:
  uint32_t m_schemeId = 0;
};

class TimeTemplateMsg : public QOVRACBMessage {
 public:
  int32_t m_templateId = 0;
  std::vector<TimeTemplateInfo> m_templates;  // out
};

// Kept inside the alarm-server module while its login is pending.
class ADSLoginMsg : public QOVRACBMessage {
 public:
  char m_serverId[32] = {};
};

// Status values of an alarm-server status notice.
enum AdsCommStatus : int32_t {
  kAdsLoggedIn = 1,
  kAdsConnectionLost = 2,
};

class ADSCommStatusMsg : public QOVRACBMessage {
 public:
  char m_serverId[32] = {};
  char m_serverIp[46] = {};
  int32_t m_status = 0;  // AdsCommStatus
};

// An alarm pushed by an alarm server.
class ADSReportAlarmMsg : public QOVRACBMessage {
 public:
  char m_channelId[64] = {};
  char m_deviceName[256] = {};
  char m_channelName[256] = {};
  int32_t m_alarmType = 0;
  int32_t m_status = 1;
  int64_t m_alarmTime = 0;
  int32_t m_deviceType = 0;
  char m_coding[1024] = {};
  int32_t m_alarmLevel = 0;
  char m_message[4096] = {};
  char m_alarmId[128] = {};
  DataBlock m_data;
  DataBlock m_picture;
};

class SetAlarmEnableMsg : public QOVRACBMessage {
 public:
  DataBlock m_document;  // the alarm-scheme document
};

class QueryAlarmCountMsg : public QOVRACBMessage {
 public:
  AlarmQueryInfo m_query;
  int32_t m_queryType = 0;
  char m_planName[512] = {};
  int32_t m_count = 0;  // out
};

class QueryAlarmMsg : public QOVRACBMessage {
 public:
  AlarmQueryInfo m_query;
  int32_t m_firstNo = 0;
  int32_t m_recordCount = 0;
  char m_planName[512] = {};
  std::vector<AlarmInfoItem> m_items;  // out
};

class NotifySchemeInvalidateMsg : public QOVRACBMessage {
 public:
  int64_t m_schemeId = 0;
  int32_t m_notifyType = 0;
};

class ConfirmAlarmMsg : public QOVRACBMessage {
 public:
  AlarmConfirmInfo m_confirm;
};

// An alarm notice of the management server.
class CMSAlarmNotifyMsg : public QOVRACBMessage {
 public:
  int32_t m_noticeKind = 0;  // 1 to 6
  int32_t m_values[4] = {};
  int64_t m_number = 0;
  char m_text[2048] = {};
};

// An alarm picture moved by the FTP module.
class QueryIvsbAlarmPicMsg : public QOVRACBMessage, public FtpTransferFields {
 public:
  char m_text[64] = {};  // not used by the FTP module
};

}  // namespace Qovra
