// The command catalogue: for every command id, the body class that the
// envelope's factory builds, the kind the body starts with, the callback
// category its answers and notices are delivered to, and how the C
// interface hands them to the host. The QOVRACmdId enum, the factory, the
// log text and the answer translator's dispatch all come from this one
// table.
#pragma once

#include <cstdint>
#include <memory>

#include "core/qovra_cb_message.h"
#include "core/qovra_codes.h"

namespace Qovra {

// X(id, name, body class, initial kind, callback category, host delivery)
// Kinds: Req 0, Resp 1, Notify 2 (QOVRAMsgKind). Deliveries: QOVRAHostDelivery.
#define QOVRA_CMD_CATALOGUE(X)                                                      \
  X(2, Login, LoginMsg, Resp, General, Login)                                       \
  X(3, Logout, LogoutMsg, Resp, General, Logout)                                    \
  X(4, GetGroup, GetGroupMsg, Resp, General, Wake)                                  \
  X(5, OrgChange, OrgChangeMsg, Resp, General, DeviceChange)                        \
  X(6, CmsClose, CmsCloseMsg, Resp, General, Wake)                                  \
  X(7, GetOwnerFile, GetOwnerFileMsg, Resp, General, None)                          \
  X(8, SaveOwnerFile, SaveOwnerFileMsg, Resp, General, None)                        \
  X(9, GetConfigInfo, GetConfigInfoMsg, Resp, General, None)                        \
  X(10, SetSyncTime, SetSyncTimeMsg, Resp, General, None)                           \
  X(11, SaveOptLog, SaveOptLogMsg, Resp, General, None)                             \
  X(12, GetMenuRight, GetMenuRightMsg, Resp, General, None)                         \
  X(82, VideoReceiveFirstData, VideoReceiveFirstDataMsg, Notify, ByMediaType, None) \
  X(83, VideoRtspDisconnect, VideoRtspDisconnectMsg, Notify, ByMediaType, None)     \
  X(102, OpenVideo, OpenVideoExMsg, Req, Real, Wake)                                \
  X(103, CloseVideo, CloseVideoExMsg, Req, Real, Wake)                              \
  X(104, PauseVideo, PauseVideoMsg, Resp, Real, None)                               \
  X(105, ResumeVideo, ResumeVideoMsg, Resp, Real, None)                             \
  X(106, VideoExpction, VideoExpctionMsg, Notify, Real, None)                       \
  X(150, OpenVideoEx, OpenVideoExMsgEx, Req, Real, None)                            \
  X(151, GetStreamUrl, GetStreamUrlMsg, Req, Real, None)                            \
  X(152, CloseStreamUrl, CloseStreamUrlMsg, Req, Real, None)                        \
  X(203, PtzDirection, PtzDirectionMsg, Req, Ptz, Wake)                             \
  X(204, PtzPointQuery, PtzPointQueryMsg, Req, Ptz, Presets)                        \
  X(205, PtzCruiseQuery, PtzCruiseQueryMsg, Req, Ptz, None)                         \
  X(206, PtzSaveCruise, PtzSaveCruiseMsg, Req, Ptz, Wake)                           \
  X(207, PtzCameraOperation, PtzCameraOperationMsg, Req, Ptz, Wake)                 \
  X(208, PtzSit, PtzSitMsg, Req, Ptz, Wake)                                         \
  X(209, PtzLockCamera, PtzLockCameraMsg, Req, Ptz, Wake)                           \
  X(210, PtzOpenOper, PtzOpenOperMsg, Req, Ptz, Wake)                               \
  X(211, PtzPrePointOper, PtzPrePointOperMsg, Req, Ptz, Wake)                       \
  X(212, PtzCtrlOut, PtzCtrlOutMsg, Req, Ptz, Wake)                                 \
  X(213, QueryAlarmIn, QueryAlarmInMsg, Req, Ptz, None)                             \
  X(214, AlarmInEnable, AlarmInEnableMsg, Req, Ptz, None)                           \
  X(215, AlarmInReport, AlarmInReportMsg, Notify, Ptz, None)                        \
  X(217, DisConnectToDms, DisConnectToDmsMsg, Notify, Ptz, None)                    \
  X(218, ConnectToDms, ConnectToDmsMsg, Req, Ptz, None)                             \
  X(219, PtzNotify, PtzNotifyMsg, Notify, Ptz, None)                                \
  X(220, DevStatusNotify, DevStatusNotifyMsg, Notify, Ptz, None)                    \
  X(302, QueryRecord, QueryRecordMsg, Resp, Playback, RecordPage)                   \
  X(303, QueryDateHasRecord, QueryDateHasRecordMsg, Resp, Playback, None)           \
  X(304, StartPbByFile, StartPbByFileExMsg, Req, Playback, Wake)                    \
  X(305, StartPbByTime, StartPbByTimeExMsg, Req, Playback, Wake)                    \
  X(306, StopPlayback, StopPlaybackExMsg, Req, Playback, Wake)                      \
  X(307, SeekPlayback, SeekPlaybackMsg, Resp, Playback, None)                       \
  X(308, PausePlayback, PausePlaybackMsg, Resp, Playback, Wake)                     \
  X(309, ResumePlayback, ResumePlaybackMsg, Resp, Playback, Wake)                   \
  X(310, SetSpeedPlayback, SetSpeedPlaybackMsg, Resp, Playback, Wake)               \
  X(311, DataOver, DataOverMsg, Resp, Playback, None)                               \
  X(312, QueryAlarmRecord, QueryAlarmRecordMsg, Resp, Playback, None)               \
  X(313, QueryTagInfo, QueryTagInfoMsg, Resp, Playback, None)                       \
  X(314, OperatorTagInfo, OperatorTagInfoMsg, Resp, Playback, None)                 \
  X(315, OperatorTagImage, OperatorTagImageMsg, Resp, Playback, None)               \
  X(316, SSExpction, SSExpctionMsg, Notify, Playback, None)                         \
  X(350, StartPbByFileEx, StartPbByFileExMsgEx, Req, Playback, None)                \
  X(351, StartPbByTimeEx, StartPbByTimeExMsgEx, Req, Playback, None)                \
  X(402, StartTalk, StartTalkExMsg, Req, Talk, None)                                \
  X(403, StopTalk, StopTalkExMsg, Req, Talk, None)                                  \
  X(404, PauseTalk, PauseTalkMsg, Req, Talk, None)                                  \
  X(405, ResumeTalk, ResumeTalkMsg, Req, Talk, None)                                \
  X(406, TalkExpction, TalkExpctionMsg, Notify, Talk, None)                         \
  X(452, GetSchemeList, GetSchemeListMsg, Resp, Alarm, None)                        \
  X(453, GetSchemeFile, GetSchemeFileMsg, Resp, Alarm, None)                        \
  X(454, SaveSchemeFile, SaveSchemeFileMsg, Resp, Alarm, None)                      \
  X(455, DelSchemeFile, DelSchemeFileMsg, Resp, Alarm, None)                        \
  X(456, TimeTemplate, TimeTemplateMsg, Resp, Alarm, None)                          \
  X(457, ADSLogin, ADSLoginMsg, Req, Alarm, None)                                   \
  X(458, ADSCommStatus, ADSCommStatusMsg, Resp, Alarm, None)                        \
  X(459, ADSReportAlarm, ADSReportAlarmMsg, Resp, Alarm, ReportAlarm)               \
  X(460, SetAlarmEnable, SetAlarmEnableMsg, Resp, Alarm, Wake)                      \
  X(461, QueryAlarmCount, QueryAlarmCountMsg, Resp, Alarm, AlarmCount)              \
  X(462, QueryAlarm, QueryAlarmMsg, Resp, Alarm, AlarmList)                         \
  X(463, NotifySchemeInvalidate, NotifySchemeInvalidateMsg, Resp, Alarm, Wake)      \
  X(464, ConfirmAlarm, ConfirmAlarmMsg, Resp, Alarm, None)                          \
  X(465, CMSAlarmNotify, CMSAlarmNotifyMsg, Resp, Alarm, None)                      \
  X(466, QueryIvsbAlarmPic, QueryIvsbAlarmPicMsg, Resp, Alarm, None)                \
  X(502, GetIvsRule, GetIvsRuleMsg, Req, Intelligent, None)                         \
  X(503, QueryPersonCount, QueryPersonCountMsg, Req, Intelligent, None)             \
  X(504, QueryPersonCountByPage, QueryPersonCountByPageMsg, Req, Intelligent, None) \
  X(505, StopQueryPersonCount, StopQueryPersonCountMsg, Req, Intelligent, None)     \
  X(506, IntelligentManualTrack, IntelligentManualTrackMsg, Req, Intelligent, None) \
  X(553, SetDoorCmd, SetDoorCmdMsg, Req, Pec, None)                                 \
  X(554, SetAHost, SetAHostMsg, Req, Pec, None)                                     \
  X(555, QueryAHostAbility, QueryAHostAbilityMsg, Req, Pec, None)                   \
  X(556, QueryDefInfo, QueryDefInfoMsg, Req, Pec, None)                             \
  X(557, QueryDoorInfo, QueryDoorInfoMsg, Req, Pec, None)                           \
  X(559, SaveDoorInfo, SaveDoorInfoMsg, Req, Pec, None)                             \
  X(560, QueryCardInfo, QueryCardInfoMsg, Req, Pec, None)                           \
  X(561, PecDevStatusNotify, PecDevStatusNotifyMsg, Notify, Pec, None)              \
  X(562, AHostReport, AHostReportMsg, Notify, Pec, None)                            \
  X(563, DCtrlReport, DCtrlReportMsg, Notify, Pec, None)                            \
  X(564, SavePicUrl, SavePicUrlMsg, Req, Pec, None)                                 \
  X(565, GetLinkResource, GetLinkResourceMsg, Req, Pec, None)                       \
  X(566, LinkResNotify, LinkResNotifyMsg, Notify, Pec, None)                        \
  X(567, GetLinkChangeResource, GetLinkChangeResourceMsg, Req, Pec, None)           \
  X(602, GetTvWallList, GetTvWallListMsg, Resp, TvWall, None)                       \
  X(603, GetTvWallInfo, GetTvWallInfoMsg, Resp, TvWall, None)                       \
  X(604, MapToTvWall, MapToTvWallMsg, Req, TvWall, None)                            \
  X(605, DecoderConfig, DecoderConfigMsg, Req, TvWall, None)                        \
  X(606, TvWallSchemeConfig, TvWallSchemeConfigMsg, Resp, TvWall, None)             \
  X(607, TvWallGetRunTask, TvWallGetRunTaskMsg, Resp, TvWall, None)                 \
  X(608, TvWallPowerControl, TvWallPowerControlMsg, Resp, TvWall, None)             \
  X(609, TvWallSignalAdjust, TvWallSignalAdjustMsg, Resp, TvWall, None)             \
  X(610, TvWallSignalAdjustEx, TvWallSignalAdjustMsg, Resp, TvWall, None)           \
  X(611, TvWallNotify, TvWallNotifyMsg, Resp, TvWall, None)                         \
  X(612, GetTvWallSchemeList, GetTvWallSchemeListMsg, Resp, TvWall, None)           \
  X(613, GetTvWallSchemeInfo, GetTvWallSchemeInfoMsg, Resp, TvWall, None)           \
  X(614, DelTvWallTask, DelTvWallTaskMsg, Resp, TvWall, None)                       \
  X(615, ModifySchemeBaseInfo, ModifySchemeBaseInfoMsg, Resp, TvWall, None)         \
  X(701, PcsLogin, PcsLoginMsg, Resp, Bay, None)                                    \
  X(702, PcsLoginOut, PcsLoginOutMsg, Req, Bay, None)                               \
  X(703, PcsClose, PcsCloseMsg, Notify, Bay, None)                                  \
  X(704, StartPicMonitor, StartPicMonitorExMsg, Req, Bay, None)                     \
  X(705, StopPicMonitor, StopPicMonitorExMsg, Req, Bay, None)                       \
  X(706, PicRtpClose, PicRtpCloseMsg, Notify, Bay, None)                            \
  X(707, PicDpAlarm, PicDpAlarmMsg, Resp, Bay, None)                                \
  X(708, PicWantedAlarm, PicWantedAlarmMsg, Resp, Bay, None)                        \
  X(1002, AskForAreaInfo, AskForAreaInfoMsg, Resp, Extra_M, None)                   \
  X(1003, AskForDevAreaRelation, AskForDevAreaRelationMsg, Resp, Extra_M, None)     \
  X(1004, AskForAreaPoints, AskForAreaPointsMsg, Resp, Extra_M, None)               \
  X(1005, AskForAreaRights, AskForAreaRightsMsg, Resp, Extra_M, None)               \
  X(1006, AskForLastGpsStatus, AskForLastGpsStatusMsg, Resp, Extra_M, None)         \
  X(1007, AskForLastDevStatus, AskForLastDevStatusMsg, Resp, Extra_M, None)         \
  X(1008, AddArea, AddAreaMsg, Resp, Extra_M, None)                                 \
  X(1009, DelArea, DelAreaMsg, Resp, Extra_M, None)                                 \
  X(1010, ModArea, ModAreaMsg, Resp, Extra_M, None)                                 \
  X(1011, UploadRelation, UploadRelationMsg, Resp, Extra_M, None)                   \
  X(1012, AddAreaInDev, AddAreaInDevMsg, Req, Extra_M, None)                        \
  X(1013, DelAreaInDev, DelAreaInDevMsg, Req, Extra_M, None)                        \
  X(1014, NotifyAreaChange, NotifyAreaChangeMsg, Resp, Extra_M, None)               \
  X(1015, NotifyRelationChange, NotifyRelationChangeMsg, Resp, Extra_M, None)       \
  X(1016, SetDeviceOsdInfo, SetDeviceOsdInfoMsg, Req, Extra_M, None)                \
  X(1102, AdjustTime, AdjustTimeMsg, Resp, Gbt28181, None)                          \
  X(1103, GetDeviceStatusInfo, GetDeviceStatusInfoExMsg, Resp, Gbt28181, None)      \
  X(1104, GetDeviceInfo, GetDeviceInfoExMsg, Resp, Gbt28181, None)                  \
  X(1105, StartManualRecord, StartManualRecordMsg, Resp, Gbt28181, None)            \
  X(1106, StopManualRecord, StopManualRecordMsg, Resp, Gbt28181, None)              \
  X(1107, DeviceRecovery, DeviceRecoveryMsg, Resp, Gbt28181, None)                  \
  X(1108, StopRecovery, StopRecoveryMsg, Resp, Gbt28181, None)                      \
  X(1109, DeviceAlarmReset, DeviceAlarmResetMsg, Resp, Gbt28181, None)              \
  X(1110, DeviceReboot, DeviceRebootMsg, Resp, Gbt28181, None)                      \
  X(1111, GbtDeviceAlarmNotify, GbtDeviceAlarmNotifyMsg, Resp, Gbt28181, None)      \
  X(1202, QueryServerList, QueryServerListMsg, Req, ServerInfo, None)               \
  X(1203, QueryCMSInfo, QueryCMSInfoMsg, Req, ServerInfo, None)                     \
  X(1204, QueryDMSInfo, QueryDMSInfoMsg, Req, ServerInfo, None)                     \
  X(1205, QueryADSInfo, QueryADSInfoMsg, Req, ServerInfo, None)                     \
  X(1206, QueryMTSInfo, QueryMTSInfoMsg, Req, ServerInfo, None)                     \
  X(1207, QuerySSInfo, QuerySSInfoMsg, Req, ServerInfo, None)                       \
  X(1208, QueryVMSInfo, QueryVMSInfoMsg, Req, ServerInfo, None)                     \
  X(1209, QueryPTSInfo, QueryPTSInfoMsg, Req, ServerInfo, None)                     \
  X(1210, QueryPCSInfo, QueryPCSInfoMsg, Req, ServerInfo, None)                     \
  X(1211, RestartServer, RestartServerMsg, Req, ServerInfo, None)                   \
  X(1212, ServerStatusNotify, ServerStatusNotifyMsg, Notify, ServerInfo, None)      \
  X(5101, NetPdu, NetPduMsg, Notify, None, None)                                    \
  X(5102, Rtst, RtstMsg, Req, None, None)                                           \
  X(5103, CheckNet, CheckNetMsg, Notify, None, None)                                \
  X(5104, CheckHB, CheckHBMsg, Notify, None, None)                                  \
  X(5105, ReconServer, ReconServerMsg, Notify, None, None)                          \
  X(5106, NetSessionOnPdu, NetSessionOnPduMsg, Notify, None, None)                  \
  X(5107, GetServerList, GetServerListMsg, Req, None, None)                         \
  X(5108, QueryDevServer, QueryDevServerMsg, Req, None, None)                       \
  X(5109, SeverChangeNotify, SeverChangeNotifyMsg, Notify, None, None)              \
  X(5110, ServerDisConnect, ServerDisConnectMsg, Notify, None, None)                \
  X(5111, FtpServerInfo, FtpServerInfoMsg, Notify, None, None)                      \
  X(5113, ServerLogin, ServerLoginMsg, Req, None, None)

// Each row yields one enumerator, so X(302, QueryRecord, ...) becomes kCmdQueryRecord = 302. A new
// command needs only a new row, placed by its id, because the source file refuses to compile a
// table that does not rise. The ids have gaps (13 to 81, 216, 558 and 5112 among them), so they
// cannot index an array or be walked by counting; GetCmdEntries serves for that.
enum QOVRACmdId : int32_t {
// Only id and name are used, and the preprocessor drops the other four arguments. The body classes
// therefore need not be declared where this header is included; the source file that builds the
// table includes their headers.
#define QOVRA_CMD_ENUM(id, name, cls, kind, category, delivery) kCmd##name = id,
  // Every row ends in a comma, the last one too, which an enumerator list allows. Two rows with
  // the same name fail to compile here, while two rows with the same id would pass as an enum and
  // are stopped only by the order check on the table.
  QOVRA_CMD_CATALOGUE(QOVRA_CMD_ENUM)
#undef QOVRA_CMD_ENUM
};

// How the C interface hands an answer or notice of a command to the host.
enum QOVRAHostDelivery : int32_t {
  // HostDeliveryOf also returns this for an id outside the catalogue, so the value does not prove
  // that a command exists; FindCmdEntry does. It says nothing about the callback category either:
  // GetSchemeList, 452, has None here and still belongs to the Alarm category.
  kDeliveryNone = 0,     // not delivered
  // Chosen row by row, not by family. OpenVideo, 102, has it while OpenVideoEx, 150, has None, and
  // the same split holds between StartPbByFile, 304, and StartPbByFileEx, 350. Check the row
  // itself before counting on a wake.
  kDeliveryWake,         // wakes its caller (or becomes a status callback)
  // Row 2 alone uses it. The other logins, ADSLogin 457, PcsLogin 701 and ServerLogin 5113, have
  // None, so they do not touch the user id through this path.
  kDeliveryLogin,        // as Wake, and the user id is kept
  // The counterpart of Login, used by row 3 alone. CmsClose, 6, carries plain Wake and
  // PcsLoginOut, 702, carries None, so neither selects this handling.
  kDeliveryLogout,       // as Wake, and the user id is dropped
  // Only OrgChange, 5, maps here. Its body starts with kind Resp although it reports a change, so
  // the delivery has to be read from this column and cannot be worked out from the kind.
  kDeliveryDeviceChange, // a device-change callback record
  // Used by PtzPointQuery, 204; the similar PtzCruiseQuery, 205, has None. The list has to be
  // stored before the wake, because a caller woken first could look for it too early.
  kDeliveryPresets,      // the preset list is stored, then Wake
  // Used by QueryRecord, 302. One answer is just one page of a series, so unlike the presets and
  // the alarm results, storing it does not by itself mean that the query is complete.
  kDeliveryRecordPage,   // a page of a record series is stored
  // Used by ADSReportAlarm, 459, alone. Other alarm messages, such as AlarmInReport 215,
  // PicDpAlarm 707 and GbtDeviceAlarmNotify 1111, have None, so an alarm in the name does not
  // imply this delivery.
  kDeliveryReportAlarm,  // an alarm callback record
  // Used by QueryAlarmCount, 461. It is kept apart from AlarmList because the two queries answer
  // with different body classes, so each needs its own code to take the result out before the
  // caller is woken.
  kDeliveryAlarmCount,   // the count is stored, then Wake
  // Used by QueryAlarm, 462. The values count up from 0, which makes this one 9; a value added
  // after it leaves the others unchanged, while one put in between renumbers all that follow.
  kDeliveryAlarmList,    // the list is stored, then Wake
};

// One row of the catalogue.
struct QOVRACmdEntry {
  // The search key of FindCmdEntry and the only column that is unique to a row. The binary search
  // relies on its rising order, which is checked when the table is compiled.
  int32_t id;
  // Made from the class argument by the preprocessor, so it is a string literal that lives as long
  // as the program and is never freed. It does not identify a command: 609 and 610 share
  // TvWallSignalAdjustMsg, and OpenVideo's class is called OpenVideoExMsg.
  const char* className;
  // A starting value only. CreateCmdBody copies it to m_kind, which later steps overwrite, so ask
  // the body and not this column what a message in hand is. Login, for example, starts as Resp, 1,
  // and OpenVideo as Req, 0.
  int32_t kind;      // QOVRAMsgKind the body starts with
  // kCategoryByMediaType, on rows 82 and 83, is a marker and not a category to deliver to.
  // CallbackCategoryOf replaces it using the body's media type, so go through that function rather
  // than reading this field. Rows 5101 to 5113 hold kCategoryNone.
  int32_t category;  // MsgCallbackCategory, kCategoryNone or kCategoryByMediaType
  // The row's last word is joined to the prefix kDelivery, so Wake in the catalogue means
  // kDeliveryWake. A new kind of delivery therefore needs an enumerator of that exact form before
  // a row can name it, and a misspelt word fails to compile.
  int32_t delivery;  // QOVRAHostDelivery
  // Points to a factory that only constructs the class: it stamps neither id nor kind, and it can
  // throw std::bad_alloc. CreateCmdBody adds the stamps and turns that exception into null, so
  // call it instead of this pointer. Ownership of the new body passes to the caller.
  std::unique_ptr<QOVRACBMessage> (*create)();
  // True when body is of the row's class.
  bool (*isOfClass)(const QOVRACBMessage& body);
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
// How the host receives the answers and notices of id; kDeliveryNone outside
// the catalogue.
int32_t HostDeliveryOf(int32_t id);

// A body read as the class of its command: the body when its command's row
// names class T and the body is one, else null. The one way to read a body
// received as its base.
template <class T>
const T* CmdBodyAs(const QOVRACBMessage& body) {
  // The body's own id decides which class is expected, so m_cmdId must be stamped before this is
  // called. A body still at the default 0 finds no row and reads as null, even if its class is T.
  const QOVRACmdEntry* entry = FindCmdEntry(body.m_cmdId);
  // The null test has to come first, as there is no row to ask otherwise. isOfClass then compares
  // the exact class, so a body whose id and class disagree is refused here: one stamped 461 that
  // is really a QueryAlarmMsg gives null whatever T is.
  if (entry == nullptr || !entry->isOfClass(body)) return nullptr;
  // The tests above tie the body to its id, and this cast ties it to the caller's T. Asking for
  // QueryAlarmMsg with a genuine 461 body passes them and still gives null here, so callers must
  // check the result. The pointer refers to the body itself, owns nothing and is valid only while
  // the body lives.
  return dynamic_cast<const T*>(&body);
}

}  // namespace Qovra
