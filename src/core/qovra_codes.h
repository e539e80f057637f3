// The named numbers of the core: message kinds, module types, functional
// interface types, callback categories and reply codes. Each family is one
// table; its enum and its log text come from that table.
#pragma once

#include <cstdint>

namespace Qovra {

// Kind of a command body: what the module base does with it.
enum QOVRAMsgKind : int32_t {
  kMsgKindRequest = 0,   // answered along the reply route
  kMsgKindResponse = 1,  // an answer coming back
  kMsgKindNotify = 2,    // never answered
};

// X(value, name)
#define QOVRA_MODULE_TYPE_TABLE(X) \
  X(0, Callback)                   \
  X(1, Cms)                        \
  X(2, Pcs)                        \
  X(3, Dms)                        \
  X(4, Ads)                        \
  X(5, Transit)                    \
  X(6, Rtsp)                       \
  X(7, Ftp)                        \
  X(8, Pes)                        \
  X(9, ServerMgr)                  \
  X(10, Extra)

enum QOVRAModuleType : int32_t {
#define QOVRA_MODULE_TYPE_ENUM(value, name) kModule##name = value,
  QOVRA_MODULE_TYPE_TABLE(QOVRA_MODULE_TYPE_ENUM)
#undef QOVRA_MODULE_TYPE_ENUM
};

// The functional interfaces, as GetType reports them. X(value, name)
#define QOVRA_FUNC_TYPE_TABLE(X) \
  X(1, General)                  \
  X(2, Real)                     \
  X(3, Ptz)                      \
  X(4, Playback)                 \
  X(5, Talk)                     \
  X(6, Intelligent)              \
  X(7, Alarm)                    \
  X(8, Bay)                      \
  X(9, TvWall)                   \
  X(10, Extra_M)                 \
  X(11, Pec)                     \
  X(12, Gbt28181)                \
  X(13, ServerInfo)

enum QOVRAFuncType : int32_t {
#define QOVRA_FUNC_TYPE_ENUM(value, name) kFunc##name = value,
  QOVRA_FUNC_TYPE_TABLE(QOVRA_FUNC_TYPE_ENUM)
#undef QOVRA_FUNC_TYPE_ENUM
};

// The callback categories of the callback module and the interface type that
// registers into each. Types 31 to 33 have a category but no interface.
// X(category, name, registering type)
#define QOVRA_CALLBACK_CATEGORY_TABLE(X) \
  X(0, General, 1)                       \
  X(1, Real, 2)                          \
  X(2, Talk, 5)                          \
  X(3, Ptz, 3)                           \
  X(4, Playback, 4)                      \
  X(5, Alarm, 7)                         \
  X(6, Intelligent, 6)                   \
  X(7, TvWall, 9)                        \
  X(8, Bay, 8)                           \
  X(9, Spare31, 31)                      \
  X(10, Spare32, 32)                     \
  X(11, Spare33, 33)                     \
  X(12, Extra_M, 10)                     \
  X(13, Pec, 11)                         \
  X(14, Gbt28181, 12)                    \
  X(15, ServerInfo, 13)

enum MsgCallbackCategory : int32_t {
#define QOVRA_CALLBACK_CATEGORY_ENUM(value, name, type) kCategory##name = value,
  QOVRA_CALLBACK_CATEGORY_TABLE(QOVRA_CALLBACK_CATEGORY_ENUM)
#undef QOVRA_CALLBACK_CATEGORY_ENUM
  kCategoryCount = 16,
  kCategoryNone = -1,
  // Catalogue marker: the stream events, whose category follows the media
  // type carried in the body.
  kCategoryByMediaType = -2,
};

// Results that an answer carries. Codes above 1000000 carry a server's
// status: base + status. X(value, name, text)
#define QOVRA_REPLY_CODE_TABLE(X)                                               \
  X(0, Ok, "success")                                                           \
  X(2, NotEncodable, "request not encodable")                                   \
  X(3, NotSent, "request not sent or not encodable")                            \
  X(4, CmsConnectFailed, "CMS connection failed or lost before the login answer") \
  X(5, AlreadyLoggedIn, "already logged in")                                    \
  X(6, NotLoggedIn, "logout while not logged in")                               \
  X(7, TreeNotMerged, "server answer not merged into the device tree")          \
  X(8, NoRight, "the channel lacks the required right")                         \
  X(10, ChannelUnknown, "channel not in the device tree or bad unit type")      \
  X(11, DeviceOffline, "the channel's device is not online")                   \
  X(12, RtspUnreachable, "RTSP server not reachable")                           \
  X(13, NoRtpPort, "no local RTP port")                                         \
  X(14, RtpStartFailed, "RTP reception failed to start")                        \
  X(15, NoServerPort, "SETUP answer without a usable server port")              \
  X(16, NoMediaSession, "media session not found")                              \
  X(17, SessionNotFound, "media session not found")                             \
  X(18, TalkMismatch, "talk format differs from the request")                   \
  X(20, NoDmsSession, "no DMS session")                                         \
  X(21, NoAdsSession, "no ADS session")                                         \
  X(22, AdsNotLoggedIn, "ADS session not logged in")                            \
  X(24, AlarmTypeMismatch, "alarm type does not fit the queried channel")        \
  X(32, ConfigTypeNotServed, "configuration type not served")                   \
  X(37, NoFtpServer, "no FTP server of that kind, or bad FTP operation")        \
  X(39, FtpFileOpen, "local file cannot be opened")                             \
  X(40, FtpFileSize, "local file size cannot be read")                          \
  X(41, FtpSetup, "FTP transfer setup failed")                                  \
  X(42, FtpTransfer, "FTP transfer failed")                                     \
  X(44, PesStatus, "PES answer status outside 200..299")                        \
  X(45, NoPesSession, "PES session missing or not logged in")                   \
  X(46, PesAHostEncode, "PES alarm-host request cannot be encoded")             \
  X(47, PesDoorEncode, "PES door request cannot be encoded")                    \
  X(48, EmptyChannelId, "empty channel id")                                     \
  X(49, NoBody, "request without a body")                                       \
  X(50, NotHandled, "command not handled by the module")                        \
  X(51, BadBody, "answer body not parsable")                                    \
  X(52, EmptyBody, "empty body")                                                \
  X(53, NoPesModule, "no PES module for the device")                            \
  X(54, NoAlarmData, "alarm data block cannot be allocated")                    \
  X(55, PcsNotLoggedIn, "PCS not logged in")                                    \
  X(56, NoRtspModule, "RTSP module not found")                                  \
  X(57, RtspOpUnknown, "RTSP operation not recognised")                         \
  X(58, AreaFailed, "tool-kit area operation failed")                           \
  X(59, ServerNotFound, "no server of the status answer matches the request") \
  X(60, RtspSessionTooLong, "RTSP session id longer than 1024 characters")     \
  X(1000556, AdsQueryFailed, "ADS alarm query failed")                          \
  X(1000000, CmsStatusBase, "CMS answer status")                                \
  X(1001000, DmsStatusBase, "DMS answer status")                                \
  X(1003000, RtspStatusBase, "RTSP answer status")                              \
  X(1006000, PcsStatusBase, "PCS answer status")

enum QOVRAReplyCode : int32_t {
#define QOVRA_REPLY_CODE_ENUM(value, name, text) kReply##name = value,
  QOVRA_REPLY_CODE_TABLE(QOVRA_REPLY_CODE_ENUM)
#undef QOVRA_REPLY_CODE_ENUM
};

// Log texts; never null ("" for a value outside the table).
const char* QOVRAModuleTypeName(int32_t type);
const char* QOVRAFuncTypeName(int32_t type);
const char* MsgCallbackCategoryName(int32_t category);
// The text of a reply code; a server status code gives its base's text.
const char* QOVRAReplyCodeText(int32_t code);

// The category that interface type `type` registers into, or kCategoryNone.
int32_t CallbackCategoryOfType(int32_t type);
// The category of a stream event by its media type (1 live, 2 playback,
// 3 talk, 4 picture stream), or kCategoryNone.
int32_t CallbackCategoryOfMediaType(int32_t mediaType);

}  // namespace Qovra
