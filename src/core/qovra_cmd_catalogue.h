// The command catalogue: for every command id, the body class that the
// envelope's factory builds, the kind the body starts with and the callback
// category its answers and notices are delivered to. The QOVRACmdId enum,
// the factory and the log text all come from this one table.
#pragma once

#include <cstdint>
#include <memory>

#include "core/qovra_cb_message.h"
#include "core/qovra_codes.h"

namespace Qovra {

// X(id, name, body class, initial kind, callback category)
// Kinds: Req 0, Resp 1, Notify 2 (QOVRAMsgKind).
#define QOVRA_CMD_CATALOGUE(X)                                                  \
  X(2, Login, LoginMsg, Resp, General)                                          \
  X(3, Logout, LogoutMsg, Resp, General)                                        \
  X(4, GetGroup, GetGroupMsg, Resp, General)                                    \
  X(5, OrgChange, OrgChangeMsg, Resp, General)                                  \
  X(6, CmsClose, CmsCloseMsg, Resp, General)                                    \
  X(7, GetOwnerFile, GetOwnerFileMsg, Resp, General)                            \
  X(8, SaveOwnerFile, SaveOwnerFileMsg, Resp, General)                          \
  X(9, GetConfigInfo, GetConfigInfoMsg, Resp, General)                          \
  X(10, SetSyncTime, SetSyncTimeMsg, Resp, General)                             \
  X(11, SaveOptLog, SaveOptLogMsg, Resp, General)                               \
  X(12, GetMenuRight, GetMenuRightMsg, Resp, General)                           \
  X(82, VideoReceiveFirstData, VideoReceiveFirstDataMsg, Notify, ByMediaType)   \
  X(83, VideoRtspDisconnect, VideoRtspDisconnectMsg, Notify, ByMediaType)       \
  X(102, OpenVideo, OpenVideoExMsg, Req, Real)                                  \
  X(103, CloseVideo, CloseVideoExMsg, Req, Real)                                \
  X(104, PauseVideo, PauseVideoMsg, Resp, Real)                                 \
  X(105, ResumeVideo, ResumeVideoMsg, Resp, Real)                               \
  X(106, VideoExpction, VideoExpctionMsg, Notify, Real)                         \
  X(150, OpenVideoEx, OpenVideoExMsgEx, Req, Real)                              \
  X(151, GetStreamUrl, GetStreamUrlMsg, Req, Real)                              \
  X(152, CloseStreamUrl, CloseStreamUrlMsg, Req, Real)                          \
  X(203, PtzDirection, PtzDirectionMsg, Req, Ptz)                               \
  X(204, PtzPointQuery, PtzPointQueryMsg, Req, Ptz)                             \
  X(205, PtzCruiseQuery, PtzCruiseQueryMsg, Req, Ptz)                           \
  X(206, PtzSaveCruise, PtzSaveCruiseMsg, Req, Ptz)                             \
  X(207, PtzCameraOperation, PtzCameraOperationMsg, Req, Ptz)                   \
  X(208, PtzSit, PtzSitMsg, Req, Ptz)                                           \
  X(209, PtzLockCamera, PtzLockCameraMsg, Req, Ptz)                             \
  X(210, PtzOpenOper, PtzOpenOperMsg, Req, Ptz)                                 \
  X(211, PtzPrePointOper, PtzPrePointOperMsg, Req, Ptz)                         \
  X(212, PtzCtrlOut, PtzCtrlOutMsg, Req, Ptz)                                   \
  X(213, QueryAlarmIn, QueryAlarmInMsg, Req, Ptz)                               \
  X(214, AlarmInEnable, AlarmInEnableMsg, Req, Ptz)                             \
  X(215, AlarmInReport, AlarmInReportMsg, Notify, Ptz)                          \
  X(217, DisConnectToDms, DisConnectToDmsMsg, Notify, Ptz)                      \
  X(218, ConnectToDms, ConnectToDmsMsg, Req, Ptz)                               \
  X(219, PtzNotify, PtzNotifyMsg, Notify, Ptz)                                  \
  X(220, DevStatusNotify, DevStatusNotifyMsg, Notify, Ptz)                      \
  X(302, QueryRecord, QueryRecordMsg, Resp, Playback)                           \
  X(303, QueryDateHasRecord, QueryDateHasRecordMsg, Resp, Playback)             \
  X(304, StartPbByFile, StartPbByFileExMsg, Req, Playback)                      \
  X(305, StartPbByTime, StartPbByTimeExMsg, Req, Playback)                      \
  X(306, StopPlayback, StopPlaybackExMsg, Req, Playback)                        \
  X(307, SeekPlayback, SeekPlaybackMsg, Resp, Playback)                         \
  X(308, PausePlayback, PausePlaybackMsg, Resp, Playback)                       \
  X(309, ResumePlayback, ResumePlaybackMsg, Resp, Playback)                     \
  X(310, SetSpeedPlayback, SetSpeedPlaybackMsg, Resp, Playback)                 \
  X(311, DataOver, DataOverMsg, Resp, Playback)                                 \
  X(312, QueryAlarmRecord, QueryAlarmRecordMsg, Resp, Playback)                 \
  X(313, QueryTagInfo, QueryTagInfoMsg, Resp, Playback)                         \
  X(314, OperatorTagInfo, OperatorTagInfoMsg, Resp, Playback)                   \
  X(315, OperatorTagImage, OperatorTagImageMsg, Resp, Playback)                 \
  X(316, SSExpction, SSExpctionMsg, Notify, Playback)                           \
  X(350, StartPbByFileEx, StartPbByFileExMsgEx, Req, Playback)                  \
  X(351, StartPbByTimeEx, StartPbByTimeExMsgEx, Req, Playback)                  \
  X(402, StartTalk, StartTalkExMsg, Req, Talk)                                  \
  X(403, StopTalk, StopTalkExMsg, Req, Talk)                                    \
  X(404, PauseTalk, PauseTalkMsg, Req, Talk)                                    \
  X(405, ResumeTalk, ResumeTalkMsg, Req, Talk)                                  \
  X(406, TalkExpction, TalkExpctionMsg, Notify, Talk)                           \
  X(452, GetSchemeList, GetSchemeListMsg, Resp, Alarm)                          \
  X(453, GetSchemeFile, GetSchemeFileMsg, Resp, Alarm)                          \
  X(454, SaveSchemeFile, SaveSchemeFileMsg, Resp, Alarm)                        \
  X(455, DelSchemeFile, DelSchemeFileMsg, Resp, Alarm)                          \
  X(456, TimeTemplate, TimeTemplateMsg, Resp, Alarm)                            \
  X(457, ADSLogin, ADSLoginMsg, Req, Alarm)                                     \
  X(458, ADSCommStatus, ADSCommStatusMsg, Resp, Alarm)                          \
  X(459, ADSReportAlarm, ADSReportAlarmMsg, Resp, Alarm)                        \
  X(460, SetAlarmEnable, SetAlarmEnableMsg, Resp, Alarm)                        \
  X(461, QueryAlarmCount, QueryAlarmCountMsg, Resp, Alarm)                      \
  X(462, QueryAlarm, QueryAlarmMsg, Resp, Alarm)                                \
  X(463, NotifySchemeInvalidate, NotifySchemeInvalidateMsg, Resp, Alarm)        \
  X(464, ConfirmAlarm, ConfirmAlarmMsg, Resp, Alarm)                            \
  X(465, CMSAlarmNotify, CMSAlarmNotifyMsg, Resp, Alarm)                        \
  X(466, QueryIvsbAlarmPic, QueryIvsbAlarmPicMsg, Resp, Alarm)                  \
  X(502, GetIvsRule, GetIvsRuleMsg, Req, Intelligent)                           \
  X(503, QueryPersonCount, QueryPersonCountMsg, Req, Intelligent)               \
  X(504, QueryPersonCountByPage, QueryPersonCountByPageMsg, Req, Intelligent)   \
  X(505, StopQueryPersonCount, StopQueryPersonCountMsg, Req, Intelligent)       \
  X(506, IntelligentManualTrack, IntelligentManualTrackMsg, Req, Intelligent)   \
  X(553, SetDoorCmd, SetDoorCmdMsg, Req, Pec)                                   \
  X(554, SetAHost, SetAHostMsg, Req, Pec)                                       \
  X(555, QueryAHostAbility, QueryAHostAbilityMsg, Req, Pec)                     \
  X(556, QueryDefInfo, QueryDefInfoMsg, Req, Pec)                               \
  X(557, QueryDoorInfo, QueryDoorInfoMsg, Req, Pec)                             \
  X(559, SaveDoorInfo, SaveDoorInfoMsg, Req, Pec)                               \
  X(560, QueryCardInfo, QueryCardInfoMsg, Req, Pec)                             \
  X(561, PecDevStatusNotify, PecDevStatusNotifyMsg, Notify, Pec)                \
  X(562, AHostReport, AHostReportMsg, Notify, Pec)                              \
  X(563, DCtrlReport, DCtrlReportMsg, Notify, Pec)                              \
  X(564, SavePicUrl, SavePicUrlMsg, Req, Pec)                                   \
  X(565, GetLinkResource, GetLinkResourceMsg, Req, Pec)                         \
  X(566, LinkResNotify, LinkResNotifyMsg, Notify, Pec)                          \
  X(567, GetLinkChangeResource, GetLinkChangeResourceMsg, Req, Pec)             \
  X(602, GetTvWallList, GetTvWallListMsg, Resp, TvWall)                         \
  X(603, GetTvWallInfo, GetTvWallInfoMsg, Resp, TvWall)                         \
  X(604, MapToTvWall, MapToTvWallMsg, Req, TvWall)                              \
  X(605, DecoderConfig, DecoderConfigMsg, Req, TvWall)                          \
  X(606, TvWallSchemeConfig, TvWallSchemeConfigMsg, Resp, TvWall)               \
  X(607, TvWallGetRunTask, TvWallGetRunTaskMsg, Resp, TvWall)                   \
  X(608, TvWallPowerControl, TvWallPowerControlMsg, Resp, TvWall)               \
  X(609, TvWallSignalAdjust, TvWallSignalAdjustMsg, Resp, TvWall)               \
  X(610, TvWallSignalAdjustEx, TvWallSignalAdjustMsg, Resp, TvWall)             \
  X(611, TvWallNotify, TvWallNotifyMsg, Resp, TvWall)                           \
  X(612, GetTvWallSchemeList, GetTvWallSchemeListMsg, Resp, TvWall)             \
  X(613, GetTvWallSchemeInfo, GetTvWallSchemeInfoMsg, Resp, TvWall)             \
  X(614, DelTvWallTask, DelTvWallTaskMsg, Resp, TvWall)                         \
  X(615, ModifySchemeBaseInfo, ModifySchemeBaseInfoMsg, Resp, TvWall)           \
  X(701, PcsLogin, PcsLoginMsg, Resp, Bay)                                      \
  X(702, PcsLoginOut, PcsLoginOutMsg, Req, Bay)                                 \
  X(703, PcsClose, PcsCloseMsg, Notify, Bay)                                    \
  X(704, StartPicMonitor, StartPicMonitorExMsg, Req, Bay)                       \
  X(705, StopPicMonitor, StopPicMonitorExMsg, Req, Bay)                         \
  X(706, PicRtpClose, PicRtpCloseMsg, Notify, Bay)                              \
  X(707, PicDpAlarm, PicDpAlarmMsg, Resp, Bay)                                  \
  X(708, PicWantedAlarm, PicWantedAlarmMsg, Resp, Bay)                          \
  X(1002, AskForAreaInfo, AskForAreaInfoMsg, Resp, Extra_M)                     \
  X(1003, AskForDevAreaRelation, AskForDevAreaRelationMsg, Resp, Extra_M)       \
  X(1004, AskForAreaPoints, AskForAreaPointsMsg, Resp, Extra_M)                 \
  X(1005, AskForAreaRights, AskForAreaRightsMsg, Resp, Extra_M)                 \
  X(1006, AskForLastGpsStatus, AskForLastGpsStatusMsg, Resp, Extra_M)           \
  X(1007, AskForLastDevStatus, AskForLastDevStatusMsg, Resp, Extra_M)           \
  X(1008, AddArea, AddAreaMsg, Resp, Extra_M)                                   \
  X(1009, DelArea, DelAreaMsg, Resp, Extra_M)                                   \
  X(1010, ModArea, ModAreaMsg, Resp, Extra_M)                                   \
  X(1011, UploadRelation, UploadRelationMsg, Resp, Extra_M)                     \
  X(1012, AddAreaInDev, AddAreaInDevMsg, Req, Extra_M)                          \
  X(1013, DelAreaInDev, DelAreaInDevMsg, Req, Extra_M)                          \
  X(1014, NotifyAreaChange, NotifyAreaChangeMsg, Resp, Extra_M)                 \
  X(1015, NotifyRelationChange, NotifyRelationChangeMsg, Resp, Extra_M)         \
  X(1016, SetDeviceOsdInfo, SetDeviceOsdInfoMsg, Req, Extra_M)                  \
  X(1102, AdjustTime, AdjustTimeMsg, Resp, Gbt28181)                            \
  X(1103, GetDeviceStatusInfo, GetDeviceStatusInfoExMsg, Resp, Gbt28181)        \
  X(1104, GetDeviceInfo, GetDeviceInfoExMsg, Resp, Gbt28181)                    \
  X(1105, StartManualRecord, StartManualRecordMsg, Resp, Gbt28181)              \
  X(1106, StopManualRecord, StopManualRecordMsg, Resp, Gbt28181)                \
  X(1107, DeviceRecovery, DeviceRecoveryMsg, Resp, Gbt28181)                    \
  X(1108, StopRecovery, StopRecoveryMsg, Resp, Gbt28181)                        \
  X(1109, DeviceAlarmReset, DeviceAlarmResetMsg, Resp, Gbt28181)                \
  X(1110, DeviceReboot, DeviceRebootMsg, Resp, Gbt28181)                        \
  X(1111, GbtDeviceAlarmNotify, GbtDeviceAlarmNotifyMsg, Resp, Gbt28181)        \
  X(1202, QueryServerList, QueryServerListMsg, Req, ServerInfo)                 \
  X(1203, QueryCMSInfo, QueryCMSInfoMsg, Req, ServerInfo)                       \
  X(1204, QueryDMSInfo, QueryDMSInfoMsg, Req, ServerInfo)                       \
  X(1205, QueryADSInfo, QueryADSInfoMsg, Req, ServerInfo)                       \
  X(1206, QueryMTSInfo, QueryMTSInfoMsg, Req, ServerInfo)                       \
  X(1207, QuerySSInfo, QuerySSInfoMsg, Req, ServerInfo)                         \
  X(1208, QueryVMSInfo, QueryVMSInfoMsg, Req, ServerInfo)                       \
  X(1209, QueryPTSInfo, QueryPTSInfoMsg, Req, ServerInfo)                       \
  X(1210, QueryPCSInfo, QueryPCSInfoMsg, Req, ServerInfo)                       \
  X(1211, RestartServer, RestartServerMsg, Req, ServerInfo)                     \
  X(1212, ServerStatusNotify, ServerStatusNotifyMsg, Notify, ServerInfo)        \
  X(5101, NetPdu, NetPduMsg, Notify, None)                                      \
  X(5102, Rtst, RtstMsg, Req, None)                                             \
  X(5103, CheckNet, CheckNetMsg, Notify, None)                                  \
  X(5104, CheckHB, CheckHBMsg, Notify, None)                                    \
  X(5105, ReconServer, ReconServerMsg, Notify, None)                            \
  X(5106, NetSessionOnPdu, NetSessionOnPduMsg, Notify, None)                    \
  X(5107, GetServerList, GetServerListMsg, Req, None)                           \
  X(5108, QueryDevServer, QueryDevServerMsg, Req, None)                         \
  X(5109, SeverChangeNotify, SeverChangeNotifyMsg, Notify, None)                \
  X(5110, ServerDisConnect, ServerDisConnectMsg, Notify, None)                  \
  X(5111, FtpServerInfo, FtpServerInfoMsg, Notify, None)                        \
  X(5113, ServerLogin, ServerLoginMsg, Req, None)

enum QOVRACmdId : int32_t {
#define QOVRA_CMD_ENUM(id, name, cls, kind, category) kCmd##name = id,
  QOVRA_CMD_CATALOGUE(QOVRA_CMD_ENUM)
#undef QOVRA_CMD_ENUM
};

// One row of the catalogue.
struct QOVRACmdEntry {
  int32_t id;
  const char* className;
  int32_t kind;      // QOVRAMsgKind the body starts with
  int32_t category;  // MsgCallbackCategory, kCategoryNone or kCategoryByMediaType
  std::unique_ptr<QOVRACBMessage> (*create)();
};

// The row of id, or null for an id outside the catalogue.
const QOVRACmdEntry* FindCmdEntry(int32_t id);
// The rows in id order, for walking the whole catalogue.
const QOVRACmdEntry* GetCmdEntries(int32_t* count);
// The class name of id for log lines; "" outside the catalogue.
const char* QOVRACmdName(int32_t id);
// A new body of id's class, stamped with id and the catalogue's kind; null
// outside the catalogue or when memory runs out.
std::unique_ptr<QOVRACBMessage> CreateCmdBody(int32_t id);
// The callback category of a body, or kCategoryNone: the catalogue's, and for
// the stream events the one of their media type.
int32_t CallbackCategoryOf(const QOVRACBMessage& body);

}  // namespace Qovra
