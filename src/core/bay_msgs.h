// Bodies of the picture-server (bay) commands (701 to 708) and the alarm
// records of checkpoint and wanted-vehicle alarms.
#pragma once

#include <cstdint>
#include <memory>

#include "base/d_wipe.h"
#include "core/body_fields.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// Picture parts of a picture monitor, called on the picture server's RTP
// receive thread: session id, camera id, data, length, user value, part
// kind (0 payload type 13; for payload type 26, 1 without and 2 with the
// marker bit).
typedef void(QOVRA_CALL* QOVRABayPicCallback)(int32_t sessionId, const char* cameraId,
                                              const char* data, int32_t length, void* user,
                                              int32_t partKind);

// The picture-server module's own login request.
class PcsLoginMsg : public QOVRACBMessage {
 public:
  ~PcsLoginMsg() override { orb::DWipe(m_password); }
  char m_serverIp[46] = {};
  int32_t m_port = 0;
  char m_userName[64] = {};
  char m_password[64] = {};  // never logged
  int32_t m_reconnect = 0;
  int32_t m_loginId = 0;
};

class PcsLoginOutMsg : public QOVRACBMessage {};
// The picture-server connection was closed.
class PcsCloseMsg : public QOVRACBMessage {};

class StartPicMonitorMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;  // set by the picture-server module to the request's sequence
  char m_cameraId[64] = {};
  QOVRABayPicCallback m_callback = nullptr;
  void* m_user = nullptr;
};

class StartPicMonitorExMsg : public StartPicMonitorMsg, public MediaUrlFields {};

class StopPicMonitorMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
};

class StopPicMonitorExMsg : public StopPicMonitorMsg {
 public:
  int32_t m_pcsSession = 0;  // written by the picture-server module
};

class PicRtpCloseMsg : public QOVRACBMessage {
 public:
  int32_t m_sessionId = 0;
  int32_t m_value = 0;
};

// Number of picture paths of an alarm record.
constexpr int32_t kBayAlarmPictures = 6;

// A checkpoint alarm of the picture server.
struct PicDpAlarmInfo {
  char m_channelId[64] = {};
  int32_t m_alarmTime = 0;
  char m_ptsIp[64] = {};
  char m_ptsIpY[64] = {};
  int32_t m_picPort = 0;
  int32_t m_picPortY = 0;
  int32_t m_alarmKind = 556;
  char m_message[32] = {};
  int32_t m_carNumColor = 0;
  int32_t m_carColor = 0;
  int32_t m_logo = 0;
  int32_t m_wayNo = 0;
  char m_imgPath[kBayAlarmPictures][1024] = {};
  int32_t m_picGroupStoreId = 0;
  int32_t m_isNeedStore = 0;
  int32_t m_isStored = 0;
  int32_t m_alarmLevel = 0;
};

// A wanted-vehicle alarm of the picture server.
struct PicWantedAlarmInfo {
  char m_channelId[64] = {};
  char m_ptsIp[64] = {};
  char m_ptsIpY[64] = {};
  int32_t m_picPort = 0;
  int32_t m_picPortY = 0;
  char m_optOrg[50] = {};
  char m_captureOrg[50] = {};
  char m_optUser[50] = {};
  int32_t m_optAlert = 0;
  int32_t m_optLevel = 0;
  int32_t m_optState = 0;
  int32_t m_optType = 0;
  int64_t m_beginDate = 0;
  int64_t m_endDate = 0;
  int32_t m_carType = 0;
  char m_carTypeName[64] = {};
  char m_carNum[32] = {};
  int32_t m_carNumColor = 0;
  char m_carLicenName[64] = {};
  int32_t m_carNumType = 0;
  char m_carNoTypeName[64] = {};
  int32_t m_carColor = 0;
  char m_carPower[64] = {};
  int32_t m_carLen = 0;
  char m_frameNo[64] = {};
  int32_t m_bckColor = 0;
  char m_identify[128] = {};
  char m_ownName[128] = {};
  char m_ownAddr[128] = {};
  char m_ownPhone[128] = {};
  char m_optNote[255] = {};
  char m_orderlyPhone[32] = {};
  char m_linkMan[16] = {};
  char m_linkmanPhone[32] = {};
  char m_oriUrl[1024] = {};
  char m_imgPath[kBayAlarmPictures][1024] = {};
  int32_t m_picGroupStoreId = 0;
  int32_t m_isNeedStore = 0;
  int32_t m_isStored = 0;
  int32_t m_logo = 0;
  int32_t m_alarmLevel = 0;
  int32_t m_alarmTime = 0;
};

class PicDpAlarmMsg : public QOVRACBMessage {
 public:
  std::unique_ptr<PicDpAlarmInfo> m_alarm;
};

class PicWantedAlarmMsg : public QOVRACBMessage {
 public:
  std::unique_ptr<PicWantedAlarmInfo> m_alarm;
};

}  // namespace Qovra
