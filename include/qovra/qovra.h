/*
 * Qovra client library: the C interface.
 *
 * A host creates an instance with QOVRA_Create, logs in, loads the device
 * tree, opens streams, queries and plays recordings, steers PTZ cameras and
 * handles alarms through the functions below. Every function returns an
 * integer result (QOVRAResultCode); every call that asks a server blocks until
 * the answer or the time-out given as its last argument (milliseconds; -1
 * waits without limit, 0 only looks whether the answer is already there, any
 * other value is read as an unsigned number of milliseconds).
 *
 * Records are laid out at natural alignment with 64-bit integers 8-aligned;
 * the byte offsets noted beside the fields are those of a 32-bit target and
 * hold on every target for records that carry no pointer.
 *
 * Host callbacks (status, device change, alarm) run on the instance's own
 * delivery thread; media data callbacks run on the media receive threads.
 * Texts and blocks handed to a callback are valid only during the call.
 * Every answer reaches its caller through that delivery thread, so a call
 * that would wait for one, made from inside a host callback, returns 1011
 * at once instead of waiting for itself.
 *
 * What a blocking callback costs: the delivery thread runs one host
 * callback at a time, so while one blocks, everything else of the instance
 * waits behind it. Answers to blocking calls are held up (a call may run
 * into its time-out, 1010) until 1,024 records wait; from then on answers
 * go to their callers directly, and alarms, device changes and status
 * changes that arrive are dropped: never delivered later. The library
 * counts them and logs the count, at most one line a second. Its own
 * device tree takes every change all the same, so a host that may have
 * missed device changes reads the tree again (QOVRA_GetDGroupCount,
 * QOVRA_GetDGroupInfo, QOVRA_GetChannelInfo) rather than trusting the
 * changes it saw. A callback should copy what it needs and return.
 *
 * Every function may be called from any thread, for one instance from
 * several threads at once.
 *
 * Ownership: the host owns every record, buffer and text it passes; the
 * library reads or fills them during the call and keeps no pointer to them
 * afterwards (the user values given with callbacks are handed back as they
 * are and never dereferenced). Out-pointers (handle, length, count, stream
 * id, user id) must be valid; a null one is refused with 1009.
 *
 * Results: 0 success, a QOVRAResultCode of the library (1001 to 1021), or
 * a reply code of the library's modules or a server's status, passed
 * through (QOVRAReplyCode). Each function below lists the ones it gives;
 * the full table, grouped, with every cause of a shared code, is at
 * QOVRAResultCode and QOVRAReplyCode. "Blocking" below means: the call sends one
 * request and waits for its answer with the caller's time-out (see
 * above); 1010 when the time-out passes first, 1011 when the request could
 * not be sent (not logged in, a null text) or the answer is negative.
 * "Local" means the call reads what earlier answers stored and sends
 * nothing.
 *
 * Threads: an instance starts 16 threads at QOVRA_Create (its modules'
 * workers, the delivery thread, the socket engine's threads and the two
 * media receive threads), 4 more at login (a second management-server
 * thread and the device-, alarm- and power-environment-server clients; they
 * end at logout), and 1 for each open stream (its RTSP client);
 * QOVRA_Destroy stops them all. One receive thread serves every UDP stream
 * of the instance and one every TCP stream.
 *
 * Connection: after a lost management-server connection the library logs in
 * again every 10 seconds with the login it was given, until it succeeds or
 * QOVRA_Logout; streams open at the loss are not reopened.
 *
 * Texts: NUL-terminated bytes. Texts a host passes in are sent as they
 * are, and texts of the servers' answers and pushes come as the server sent
 * them: the library converts no encoding. The device tree is the one
 * exception: it is held and read back as UTF-8 (its document declares
 * "utf-8", and names in its records are UTF-8).
 *
 * Times in records (begin_time, end_time, start_time, alarm_time) are
 * seconds since 1970-01-01 00:00 UTC; the servers carry their low 32 bits.
 */
#ifndef QOVRA_QOVRA_H_
#define QOVRA_QOVRA_H_

#include <stddef.h>
#include <stdint.h>

/* Export marking and calling convention. */
#if defined(_WIN32)
#  if defined(QOVRA_BUILDING_LIBRARY)
#    define QOVRA_API __declspec(dllexport)
#  else
#    define QOVRA_API __declspec(dllimport)
#  endif
#  if defined(_M_IX86) || defined(__i386__)
#    define QOVRA_CALL __stdcall
#  else
#    define QOVRA_CALL
#  endif
#else
#  define QOVRA_API __attribute__((visibility("default")))
#  if defined(__i386__)
#    define QOVRA_CALL __attribute__((stdcall))
#  else
#    define QOVRA_CALL
#  endif
#endif

/* 64-bit fields are 8-aligned inside records, also where a 32-bit compiler
 * would align them to 4, so that the offsets below hold everywhere. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#  define QOVRA_ALIGN8 alignas(8)
#elif defined(__cplusplus) && defined(_MSC_VER)
#  define QOVRA_ALIGN8 __declspec(align(8))
#elif defined(__cplusplus)
#  define QOVRA_ALIGN8 __attribute__((aligned(8)))
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define QOVRA_ALIGN8 _Alignas(8)
#elif defined(_MSC_VER)
#  define QOVRA_ALIGN8 __declspec(align(8))
#else
#  define QOVRA_ALIGN8 __attribute__((aligned(8)))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the exported functions. Every code a function can return is
 * in this enum or in QOVRAReplyCode below; grouped, with what each means:
 *
 * The instance
 *   1001  QOVRA_Create: type is not 1
 *   1002  out of memory (an instance, or a waiting slot of a call)
 *   1005  QOVRA_Create: the instance's threads or modules did not start
 *   1007  the instance has no delivery queue, PTZ or alarm interface
 *   1008  the handle is not known (never created, or destroyed)
 * Argument checks and local state (nothing is sent)
 *   1009  a required pointer is null, a count or index is negative, or the
 *         instance lacks the interface the call needs
 *   1012  QOVRA_GetDGroupStr: length differs from the document's (also
 *         before any tree load: the document is then empty)
 *   1013  nothing stored for that key (camera, stream id, record index)
 *   1014  nothing stored at all (no list, no stream open)
 *   1015  QOVRA_EnableAlarm: the alarm scheme document could not be built
 *   1018  QOVRA_GetUserID: not logged in yet
 *   1019  no such department or device in the tree
 *   1020  the caller's counts differ from the tree's
 *   1021  preset number outside 1..80
 * Waiting
 *   1010  the time-out passed before the answer
 *   1011  one code for several causes:
 *         - the request was not sent: not logged in, or already logged in
 *           (a second QOVRA_Login), or the module refused it;
 *         - the answer came back negative;
 *         - the call was made from inside one of the instance's own
 *           callbacks, where it would wait for itself (QOVRA_Destroy too);
 *         - the instance was destroyed while the call waited, or the
 *           library met an unexpected failure at the call's boundary.
 *         A close "by camera id" gives it when nothing of the camera is open.
 * Reply codes of the library's modules (QOVRAReplyCode, 2 to 60) and
 * server statuses (1000000 and up): see QOVRAReplyCode. */
typedef enum QOVRAResultCode {
  QOVRA_OK = 0,
  QOVRA_ERR_CREATE_TYPE = 1001,     /* create type is not 1 */
  QOVRA_ERR_NO_MEMORY = 1002,       /* the instance could not be allocated */
  QOVRA_ERR_INIT = 1005,            /* initialisation failed */
  QOVRA_ERR_NO_QUEUE = 1007,        /* no delivery queue, PTZ or alarm interface */
  QOVRA_ERR_NO_HANDLE = 1008,       /* the handle is not known */
  QOVRA_ERR_PARAM = 1009,           /* a required pointer is null, or a bad index */
  QOVRA_ERR_TIMEOUT = 1010,         /* no answer within the time-out */
  QOVRA_ERR_SEND = 1011,            /* request not sent, or a negative answer */
  QOVRA_ERR_LENGTH = 1012,          /* caller's length differs from the document's */
  QOVRA_ERR_NOT_FOUND = 1013,       /* nothing stored for that key */
  QOVRA_ERR_EMPTY = 1014,           /* the store is empty */
  QOVRA_ERR_SCHEME = 1015,          /* the alarm scheme could not be built */
  QOVRA_ERR_NO_USER_ID = 1018,      /* the user id is not known yet */
  QOVRA_ERR_NO_GROUP = 1019,        /* no device-group data, or unknown device */
  QOVRA_ERR_COUNT = 1020,           /* counts differ from the model's */
  QOVRA_ERR_PRESET_NUMBER = 1021    /* preset number outside 1..80 */
} QOVRAResultCode;

/* Reply codes the library's modules answer with, passed through to the
 * host as they are. Where two codes say the same, two modules report it.
 * A server's status outside 200..299 comes as base + status. */
typedef enum QOVRAReplyCode {
  /* Sending and the management-server session. */
  QOVRA_REPLY_NOT_ENCODABLE = 2,     /* the request could not be encoded: it
                                      * carried a text its form cannot hold ("&",
                                      * CR or LF); nothing was sent */
  QOVRA_REPLY_NOT_SENT = 3,          /* the request could not be sent */
  QOVRA_REPLY_CMS_CONNECT = 4,       /* the management server could not be reached
                                      * (or the port is outside 1..65535), or it
                                      * closed before the answer; calls waiting at
                                      * a logout end with it too */
  QOVRA_REPLY_ALREADY_LOGGED_IN = 5, /* a login while logged in (QOVRA_Login
                                      * reports that case as 1011) */
  QOVRA_REPLY_NOT_LOGGED_IN = 6,     /* a logout while logged out (QOVRA_Logout
                                      * reports it as 1011) */
  QOVRA_REPLY_TREE_NOT_MERGED = 7,   /* the server's tree answer could not be read */
  /* Channels and streams. */
  QOVRA_REPLY_NO_RIGHT = 8,          /* the channel lacks the right the request needs */
  QOVRA_REPLY_CHANNEL_UNKNOWN = 10,  /* the channel is not in the device tree */
  QOVRA_REPLY_DEVICE_OFFLINE = 11,   /* the channel's device is not online */
  QOVRA_REPLY_RTSP_UNREACHABLE = 12, /* the media server could not be reached, or
                                      * the media URL names no server */
  QOVRA_REPLY_NO_RTP_PORT = 13,      /* no local RTP port could be opened */
  QOVRA_REPLY_RTP_START = 14,        /* RTP reception could not start; also for a
                                      * transport outside QOVRATransport */
  QOVRA_REPLY_NO_SERVER_PORT = 15,   /* the SETUP answer named no usable port */
  QOVRA_REPLY_NO_MEDIA_SESSION = 16, /* the media session was not found */
  QOVRA_REPLY_SESSION_NOT_FOUND = 17,/* the media session was not found (RTSP side) */
  QOVRA_REPLY_TALK_MISMATCH = 18,    /* the talk format granted differs */
  /* Device, alarm and other servers. */
  QOVRA_REPLY_NO_DMS_SESSION = 20,   /* no device server serves the camera's device */
  QOVRA_REPLY_NO_ADS_SESSION = 21,   /* no alarm-server session, or its connection
                                      * was lost with the request outstanding */
  QOVRA_REPLY_ADS_NOT_LOGGED_IN = 22,/* the alarm-server session is not logged in */
  QOVRA_REPLY_ALARM_TYPE_MISMATCH = 24, /* the alarm type does not fit the channel
                                      * (see QOVRAAlarmTypeRange) */
  QOVRA_REPLY_CONFIG_TYPE = 32,      /* configuration type not served */
  QOVRA_REPLY_NO_FTP_SERVER = 37,    /* no FTP server of that kind, or a bad operation */
  QOVRA_REPLY_FTP_FILE_OPEN = 39,    /* the local file cannot be opened */
  QOVRA_REPLY_FTP_FILE_SIZE = 40,    /* the local file's size cannot be read */
  QOVRA_REPLY_FTP_SETUP = 41,        /* the FTP transfer could not be set up */
  QOVRA_REPLY_FTP_TRANSFER = 42,     /* the FTP transfer failed */
  QOVRA_REPLY_PES_STATUS = 44,       /* the power-environment server refused */
  QOVRA_REPLY_NO_PES_SESSION = 45,   /* no power-environment session, or not logged in */
  QOVRA_REPLY_PES_AHOST_ENCODE = 46, /* an alarm-host request could not be encoded */
  QOVRA_REPLY_PES_DOOR_ENCODE = 47,  /* a door request could not be encoded */
  QOVRA_REPLY_EMPTY_CHANNEL_ID = 48, /* an empty channel id */
  /* Requests and answers. */
  QOVRA_REPLY_NO_BODY = 49,          /* the request carried no body */
  QOVRA_REPLY_NOT_HANDLED = 50,      /* no module handles the request: not offered */
  QOVRA_REPLY_BAD_BODY = 51,         /* the server's answer could not be read */
  QOVRA_REPLY_EMPTY_BODY = 52,       /* the server's answer was empty */
  QOVRA_REPLY_NO_PES_MODULE = 53,    /* no power-environment client for the device */
  QOVRA_REPLY_NO_ALARM_DATA = 54,    /* an alarm's data block could not be allocated */
  QOVRA_REPLY_PCS_NOT_LOGGED_IN = 55,/* the picture server is not logged in */
  QOVRA_REPLY_NO_RTSP_MODULE = 56,   /* the stream's RTSP client is gone */
  QOVRA_REPLY_RTSP_OP_UNKNOWN = 57,  /* an RTSP operation not recognised */
  QOVRA_REPLY_AREA_FAILED = 58,      /* an area operation failed */
  QOVRA_REPLY_SERVER_NOT_FOUND = 59, /* the server-status query: no server of the
                                      * status answer matches the request (a
                                      * description naming no server) */
  QOVRA_REPLY_RTSP_SESSION_TOO_LONG = 60, /* the media server's Session id is
                                      * longer than 1024 characters: the open
                                      * fails before PLAY */
  /* Server statuses outside 200..299: base + status. */
  QOVRA_REPLY_CMS_STATUS = 1000000,  /* the management server */
  QOVRA_REPLY_ADS_QUERY_FAILED = 1000556, /* the alarm server's count or list query
                                      * failed (not a status of the server) */
  QOVRA_REPLY_DMS_STATUS = 1001000,  /* the device server */
  QOVRA_REPLY_RTSP_STATUS = 1003000, /* the media server's RTSP answer */
  QOVRA_REPLY_PCS_STATUS = 1006000   /* the picture server */
} QOVRAReplyCode;

/* Transport of a stream's RTP (QOVRARealStreamInfo and the playback
 * records' transport). A playback always runs as QOVRA_TRANSPORT_TCP. */
typedef enum QOVRATransport {
  QOVRA_TRANSPORT_UDP = 0,           /* RTP and RTCP over UDP; live UDP data passes a
                                      * reordering of up to 200 packets */
  QOVRA_TRANSPORT_TCP = 1,           /* RTP over TCP, interleaved in the RTSP
                                      * connection (the default) */
  QOVRA_TRANSPORT_INTERLEAVED = 2    /* the same, asked for by name */
} QOVRATransport;

/* media_type of a media data callback. The media type and stream type of
 * QOVRARealStreamInfo are the platform's own codes, sent as they are (the
 * library records a live stream with stream type 1 when none is known). */
typedef enum QOVRAMediaType {
  QOVRA_MEDIA_LIVE = 1,
  QOVRA_MEDIA_PLAYBACK = 2,
  QOVRA_MEDIA_TALK = 3
} QOVRAMediaType;

/* change_type of the device-change callback: the management server's
 * change codes 1 to 6, reported with the texts the callback describes (the
 * library itself acts on one of them: it removes the listed devices from
 * its tree). */
typedef enum QOVRAChangeType {
  QOVRA_CHANGE_FIRST = 1,
  QOVRA_CHANGE_DEVICES_REMOVED = 3,  /* devices removed from departments; the text
                                      * lists "device id$coding" items */
  QOVRA_CHANGE_LAST = 6
} QOVRAChangeType;

/* PTZ. Directions (QOVRA_PtzDirection) and lock commands are the device
 * server's codes, sent as they are. QOVRA_PtzCameraOperation's commands: */
typedef enum QOVRAPtzCameraOperation {
  QOVRA_PTZ_OP1_TYPE1 = 0,           /* sends the device's operation 1 with type 1 */
  QOVRA_PTZ_OP2_TYPE1 = 1,           /* operation 2, type 1 */
  QOVRA_PTZ_OP3_TYPE1 = 2,           /* operation 3, type 1 */
  QOVRA_PTZ_OP1_TYPE2 = 3,           /* operation 1, type 2 */
  QOVRA_PTZ_OP2_TYPE2 = 4,           /* operation 2, type 2 */
  QOVRA_PTZ_OP3_TYPE2 = 5            /* operation 3, type 2; any other value sends
                                      * operation 0 */
} QOVRAPtzCameraOperation;

/* Alarm types are the alarm server's codes. The library reads only which
 * kind of channel a type belongs to, when it checks a query (24 when the
 * type does not fit the channel): */
typedef enum QOVRAAlarmTypeRange {
  QOVRA_ALARM_ANY = 0,               /* fits an alarm-input channel */
  QOVRA_ALARM_INPUT = 2,             /* alarm-input channel; so are 81..84 */
  QOVRA_ALARM_INPUT_FIRST = 81,
  QOVRA_ALARM_INPUT_LAST = 84,
  QOVRA_ALARM_DOOR_FIRST = 40,       /* 40..70: door channels */
  QOVRA_ALARM_DOOR_LAST = 70
  /* every other type: an encoder (camera) channel */
} QOVRAAlarmTypeRange;

/* Values of the status callback. */
typedef enum QOVRAStatus {
  QOVRA_STATUS_LOGIN = 1,           /* a login answer arrived with nobody waiting:
                                     * after a re-login that followed a lost
                                     * connection (or a QOVRA_Login that had
                                     * timed out). Streams open before the loss
                                     * are not reopened: the host opens them
                                     * again */
  QOVRA_STATUS_CMS_CLOSED = 2       /* the management-server connection closed */
} QOVRAStatus;

/* Host callbacks. The status, device-change and alarm callbacks run on the
 * instance's delivery thread, one at a time; texts and blocks they receive
 * belong to the library and are valid only during the call.
 *
 * Status: status is a QOVRAStatus value. */
typedef void(QOVRA_CALL* QOVRAStatusCallback)(int32_t handle, int32_t status,
                                              void* user);
/* Device change: the management server changed the organisation or device
 * tree. change_type is the server's change code; its text is split at '$'
 * into parts a, b and c (a part without a following '$' runs to the end):
 *   1, 3     text1 = a, text2 = b, text3 = ""   (3: devices removed from
 *            departments; the text lists "device id$coding" items)
 *   2        text1 = a, text2 = c, text3 = b
 *   4, 5, 6  text1 = "", text2 = a, text3 = ""
 * Other change codes are not reported. text1 holds at most 63 characters,
 * text2 and text3 at most 127. */
typedef void(QOVRA_CALL* QOVRADeviceChangeCallback)(int32_t handle,
                                                    int32_t change_type,
                                                    const char* text1,
                                                    const char* text2,
                                                    const char* text3,
                                                    void* user);
/* Alarm pushed by an alarm server (after QOVRA_EnableAlarm): alarm_id (at
 * most 127 characters), device_type (the server's device type code),
 * channel_id (63), device_name (255), channel_name (255), coding (the
 * department coding, 63), message (4095), alarm_type (the server's alarm
 * type code), status (the server's alarm status, 1 unless it says
 * otherwise), alarm_level, alarm_time (seconds since 1970 UTC), then the
 * alarm's data and picture blocks, decoded from the server's Base64 (null
 * and 0 when absent). */
typedef void(QOVRA_CALL* QOVRAAlarmCallback)(
    const char* alarm_id, int32_t device_type, const char* channel_id,
    const char* device_name, const char* channel_name, const char* coding,
    const char* message, int32_t alarm_type, int32_t status,
    int32_t alarm_level, int64_t alarm_time, const uint8_t* data,
    uint32_t data_length, const uint8_t* picture, uint32_t picture_length,
    void* user);
/* Media payloads of one stream: session id (the stream id), media type
 * (QOVRAMediaType: 1 live, 2 playback, 3 talk), camera id, stream type (as
 * the host gave it), data, length.
 *
 * One call carries one RTP packet's payload, the RTP header stripped (for
 * the simulated platform: up to seven 188-byte MPEG-TS packets, payload
 * type 33; the library does not read the payload type of video). Over
 * TCP the payloads come in the order they arrived. Live video
 * over UDP passes a reordering list of up to 200 packets: a payload is
 * handed on when the 201st arrives behind it, in RTP sequence order, so
 * delivery lags 200 packets behind reception, and the packets still held
 * when the stream closes are dropped. A lost stream (a media server that
 * stops or goes away) shows only as data that stops: no call, status or
 * end marker says so. The library keeps each RTSP session alive with an
 * OPTIONS request naming it every 40 s, or every N/2 s when the server
 * states a timeout N below 80 s.
 *
 * It runs on a media receive thread (not the delivery thread), with the
 * stream's session lock held. One receive thread serves every UDP stream
 * of the instance (another every TCP stream), so a callback that blocks
 * holds up every UDP stream, not only its own. data belongs to the library
 * and is valid only during the call. */
typedef void(QOVRA_CALL* QOVRAMediaDataCallback)(int32_t session_id,
                                                 int32_t media_type,
                                                 const char* camera_id,
                                                 int32_t stream_type,
                                                 const uint8_t* data,
                                                 int32_t length, void* user);

/* Caller-side records. */
typedef struct QOVRALoginInfo {
  char ip[48];                      /*   0 at most 45 characters are used */
  int32_t port;                     /*  48 the management server's TCP port */
  char user[64];                    /*  52 at most 63 characters */
  char password[64];                /* 116 at most 63; never logged */
} QOVRALoginInfo;                   /* 180 */

typedef struct QOVRAGroupRequest {
  char coding[128];                 /*   0 department where loading starts */
  int32_t level;                    /* 128 levels below it; -1 all */
} QOVRAGroupRequest;                /* 132 */

typedef struct QOVRAGroupCount {
  char coding[128];                 /*   0 in: department coding */
  int32_t sub_dep_count;            /* 128 out: -1 for an unknown coding */
  int32_t device_count;             /* 132 out: -1 for an unknown coding */
} QOVRAGroupCount;                  /* 136 */

typedef struct QOVRADepInfo {
  char coding[128];                 /*   0 */
  char name[256];                   /* 128 */
} QOVRADepInfo;                     /* 384 */

typedef struct QOVRADeviceInfo {
  char id[64];                      /*   0 */
  char name[256];                   /*  64 */
  char user[64];                    /* 320 */
  char password[64];                /* 384 */
  char ip[48];                      /* 448 */
  int32_t port;                     /* 496 */
  int32_t manufacturer;             /* 500 decimal value of the manufacturer text */
  int32_t channel_count;            /* 504 encoder channels; added to the caller's
                                     *     value, so pass it zero-filled */
} QOVRADeviceInfo;                  /* 508 */

typedef struct QOVRAGroupInfo {
  char coding[128];                 /*   0 in: department coding */
  int32_t sub_dep_count;            /* 128 in: length of deps */
  QOVRADepInfo* deps;               /* 132 */
  int32_t device_count;             /* 136 in: length of devices */
  QOVRADeviceInfo* devices;         /* 140 */
} QOVRAGroupInfo;                   /* 144 with 4-byte pointers */

typedef struct QOVRAChannelInfo {
  char id[64];                      /*   0 channel id, a text such as "1001$1$0$0" */
  char name[256];                   /*  64 */
} QOVRAChannelInfo;                 /* 320 */

typedef struct QOVRAChannelsInfo {
  char device_id[64];               /*   0 in */
  int32_t count;                    /*  64 in: length of channels */
  QOVRAChannelInfo* channels;       /*  68 */
} QOVRAChannelsInfo;                /*  72 with 4-byte pointers */

typedef struct QOVRARealStreamInfo {
  char camera_id[64];               /*   0 channel id */
  int32_t stream_type;              /*  64 sent to the server as is ("streamtype") */
  int32_t media_type;               /*  68 sent to the server as is ("type") */
  int32_t transport;                /*  72 QOVRATransport; 1 (TCP) is the
                                     *     library's default */
} QOVRARealStreamInfo;              /*  76 */

typedef struct QOVRARecordQuery {
  char camera_id[64];               /*   0 channel id */
  int32_t source;                   /*  64 where recordings are kept: the server's
                                     *     source code (the library's default 1) */
  int32_t record_type;              /*  68 the server's record type code */
  QOVRA_ALIGN8 int64_t begin_time;  /*  72 seconds since 1970 UTC */
  QOVRA_ALIGN8 int64_t end_time;    /*  80 seconds since 1970 UTC */
} QOVRARecordQuery;                 /*  88 */

typedef struct QOVRARecordItem {
  int32_t index;                    /*   0 position in the stored list */
  int32_t source;                   /*   4 */
  int32_t value2;                   /*   8 the recording's second value */
  int32_t reserved;                 /*  12 not written */
  QOVRA_ALIGN8 int64_t begin_time;  /*  16 seconds since 1970 UTC */
  QOVRA_ALIGN8 int64_t end_time;    /*  24 seconds since 1970 UTC */
  QOVRA_ALIGN8 int64_t value3;      /*  32 the recording's third value */
} QOVRARecordItem;                  /*  40 */

typedef struct QOVRARecordList {
  char camera_id[64];               /*   0 in */
  int32_t first;                    /*  64 in: first stored record wanted */
  int32_t count;                    /*  68 in: length of items */
  int32_t returned;                 /*  72 out */
  QOVRARecordItem* items;           /*  76 */
} QOVRARecordList;                  /*  80 with 4-byte pointers */

typedef struct QOVRAFileStreamInfo {
  char camera_id[64];               /*   0 channel id */
  int32_t transport;                /*  64 as in QOVRARealStreamInfo */
  int32_t record_index;             /*  68 position in the last stored list */
} QOVRAFileStreamInfo;              /*  72 */

typedef struct QOVRATimeStreamInfo {
  char camera_id[64];               /*   0 channel id */
  int32_t transport;                /*  64 as in QOVRARealStreamInfo */
  int32_t source;                   /*  68 as in QOVRARecordQuery */
  QOVRA_ALIGN8 int64_t begin_time;  /*  72 seconds since 1970 UTC */
  QOVRA_ALIGN8 int64_t end_time;    /*  80 seconds since 1970 UTC */
} QOVRATimeStreamInfo;              /*  88 */

typedef struct QOVRAPtzDirectionInfo {
  char camera_id[64];               /*   0 channel id */
  int32_t command;                  /*  64 direction (the device server's direction
                                     *     code), or camera operation 0..5 (see
                                     *     QOVRA_PtzCameraOperation) */
  int32_t step;                     /*  68 speed step; a direction sends it as both
                                     *     horizontal and vertical step */
  uint8_t stop;                     /*  72 read as a flag: non-zero stops the move */
} QOVRAPtzDirectionInfo;            /*  76 */

typedef struct QOVRAPtzSitInfo {
  char camera_id[64];               /*   0 channel id */
  int32_t x;                        /*  64 absolute position, in the device's units */
  int32_t y;                        /*  68 */
  int32_t z;                        /*  72 */
} QOVRAPtzSitInfo;                  /*  76 */

typedef struct QOVRAPtzLockInfo {
  char camera_id[64];               /*   0 channel id */
  int32_t command;                  /*  64 the device server's lock command code */
} QOVRAPtzLockInfo;                 /*  68 */

typedef struct QOVRAPtzSwitchInfo {
  char camera_id[64];               /*   0 channel id */
  uint8_t on;                       /*  64 non-zero switches on, 0 off */
} QOVRAPtzSwitchInfo;               /*  65 */

typedef struct QOVRAPrePoint {
  int32_t number;                   /*   0 1..80 */
  char name[32];                    /*   4 at most 31 characters and a NUL */
} QOVRAPrePoint;                    /*  36 */

#define QOVRA_MAX_PRESETS 80

typedef struct QOVRAPrePointList {
  char camera_id[64];               /*   0 in; the stored camera id on success */
  int32_t count;                    /*  64 out: entries of points used */
  QOVRAPrePoint points[QOVRA_MAX_PRESETS]; /* 68 */
} QOVRAPrePointList;                /* 2948 */

typedef struct QOVRAPrePointOperation {
  char camera_id[64];               /*   0 channel id */
  int32_t operation;                /*  64 the device server's preset operation
                                     *     code, sent as one byte */
  int32_t number;                   /*  68 1..80 */
  const char* name;                 /*  72 at most 255 characters are used */
} QOVRAPrePointOperation;           /*  76 with 4-byte pointers */

typedef struct QOVRAAlarmEnableItem {
  char id[64];                      /*   0 device id or department coding */
  int32_t channel;                  /*  64 channel number watched */
  int32_t input;                    /*  68 alarm-input number watched */
  int32_t alarm_type;               /*  72 the alarm server's alarm type code */
} QOVRAAlarmEnableItem;             /*  76 */

typedef struct QOVRAAlarmEnableInfo {
  uint32_t count;                   /*   0 length of items */
  QOVRAAlarmEnableItem* items;      /*   4 */
} QOVRAAlarmEnableInfo;             /*   8 with 4-byte pointers */

/* The fields end at byte 84; the 8-aligned time fields round the record up
 * to 88 bytes. The library reads the fields only. */
typedef struct QOVRAAlarmQuery {
  char channel_id[64];              /*   0 */
  QOVRA_ALIGN8 int64_t start_time;  /*  64 seconds since 1970 UTC */
  QOVRA_ALIGN8 int64_t end_time;    /*  72 seconds since 1970 UTC */
  int32_t alarm_type;               /*  80 the alarm server's alarm type code */
} QOVRAAlarmQuery;

/* One stored alarm: the alarm server's item fields, in its own order. */
typedef struct QOVRAAlarmItem {
  int32_t value0;                   /*   0 */
  int32_t value4;                   /*   4 */
  char text[64];                    /*   8 always NUL-terminated */
  int32_t value72;                  /*  72 */
  int32_t reserved76;               /*  76 not written */
  int32_t value80;                  /*  80 */
  int32_t value84;                  /*  84 */
  int32_t value4452;                /*  88 */
  int32_t reserved92;               /*  92 not written */
} QOVRAAlarmItem;                   /*  96 */

typedef struct QOVRAAlarmList {
  int32_t capacity;                 /*   0 in: length of items */
  int32_t returned;                 /*   4 out */
  QOVRAAlarmItem* items;            /*   8 */
} QOVRAAlarmList;                   /*  12 with 4-byte pointers */

/* Instances. Create serves type 1 only; handles count up from 1 and are
 * never reused. Destroy wakes callers still blocked on the instance (they
 * return 1011) and returns once their calls are out; called from inside one
 * of the instance's own host callbacks it refuses with 1011. */

/* Creates an instance (its own threads and connections, nothing connected
 * yet) and writes its handle. Does not block on the network.
 * 0; 1001 type is not 1; 1002 no memory; 1005 initialisation failed;
 * 1009 handle is null. */
QOVRA_API int32_t QOVRA_CALL QOVRA_Create(int32_t type, int32_t* handle);
/* Stops the instance's threads and connections and frees it; the handle is
 * unknown from then on. Blocks until the instance's calls and callbacks in
 * progress are out. 0; 1008 unknown handle; 1011 called from one of the
 * instance's own callbacks. */
QOVRA_API int32_t QOVRA_CALL QOVRA_Destroy(int32_t handle);

/* Host callbacks of an instance (fn must not be null; a later call replaces
 * the pair). A setter called while that callback runs on another thread
 * waits until it returns; inside the callback itself it may be called.
 * fn is called on the instance's delivery thread with user passed back as
 * given. 0; 1007 the instance has no delivery queue; 1008 unknown handle;
 * 1009 fn is null.
 *
 * Status: QOVRA_STATUS_LOGIN when a login answer arrives that no caller
 * waits for any more, QOVRA_STATUS_CMS_CLOSED when the management-server
 * connection closes. Device change: changes the management server reports
 * to the tree. Alarm: alarms the alarm servers push once QOVRA_EnableAlarm
 * has named what to watch. */
QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRAStatusCallback(
    int32_t handle, QOVRAStatusCallback fn, void* user);
QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRADeviceChangeCallback(
    int32_t handle, QOVRADeviceChangeCallback fn, void* user);
QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRAAlarmCallback(
    int32_t handle, QOVRAAlarmCallback fn, void* user);

/* Session. */

/* Connects to the management server and logs in. Blocking; the time-out
 * covers the connect and the login answer. The library then keeps the
 * connection alive with heartbeats and logs in again every 10 seconds
 * after a loss (QOVRA_STATUS_LOGIN tells when it succeeded).
 * 0; 1008; 1009 info is null; 1010; 1011 the request was refused, among
 * others when already logged in (a second login); 4 the server could not be
 * reached (also for a port outside 1..65535) or closed before answering;
 * 1000000 + status the server refused the login (a wrong user or password
 * among them). */
QOVRA_API int32_t QOVRA_CALL QOVRA_Login(int32_t handle,
                                         const QOVRALoginInfo* info,
                                         int32_t timeout_ms);
/* Logs out and closes the management-server connection. Blocking. Calls
 * still waiting for the management server's answers end with 4.
 * 0; 1008; 1009; 1010; 1011 not logged in; a reply code. */
QOVRA_API int32_t QOVRA_CALL QOVRA_Logout(int32_t handle, int32_t timeout_ms);

/* Device tree. A load writes the length in bytes of the whole tree's
 * document, without a terminator; QOVRA_GetDGroupStr then copies exactly
 * that many bytes (1012 for any other length) and writes no NUL, so a host
 * that wants a C string passes a buffer one byte longer and ends it itself.
 * The group and channel readers always terminate the texts they write. */

/* Loads the whole organisation and device tree from the root department
 * "001", all levels, into the instance's tree, and writes the length of the
 * tree's document. Blocking; the time-out covers every part of the answer.
 * 0; 1008; 1009 length is null; 1010; 1011 not logged in or refused; a
 * reply code (1000000 + status: the server refused). */
QOVRA_API int32_t QOVRA_CALL QOVRA_LoadDGroupInfo(int32_t handle,
                                                  int32_t* length,
                                                  int32_t timeout_ms);
/* The same from request->coding, request->level levels down (-1 all). The
 * length written is that of the whole tree held, not only of this part.
 * Results as QOVRA_LoadDGroupInfo; 1009 also for a null request. */
QOVRA_API int32_t QOVRA_CALL QOVRA_LoadDGroupInfoLayered(
    int32_t handle, const QOVRAGroupRequest* request, int32_t* length,
    int32_t timeout_ms);
/* Copies the tree's document (XML) into buffer; length must be the length
 * the last load reported. Local; timeout_ms is not read.
 * 0; 1008; 1009 buffer is null or length 0; 1012 length differs from the
 * document's (the tree changed since: load again; before any load the
 * document is empty, so any length gives 1012). */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupStr(int32_t handle, char* buffer,
                                                int32_t length,
                                                int32_t timeout_ms);
/* The numbers of sub-departments and devices directly under a department,
 * to size the arrays of QOVRA_GetDGroupInfo. Local.
 * 0 (both -1 for an unknown coding of a loaded tree; before any load 0,
 * with both counts 0); 1008; 1009 count is null. */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupCount(int32_t handle,
                                                  QOVRAGroupCount* count);
/* Fills the caller's sub-department and device arrays of a department; the
 * counts must be those QOVRA_GetDGroupCount gave (pass the arrays
 * zero-filled: texts are cut to their fields and channel counts add up).
 * Local. 0; 1008; 1009 info is null, or an array is null with a count
 * above 0; 1019 no tree loaded, or the tree has no such department; 1020
 * the counts differ from the tree's (nothing written). */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupInfo(int32_t handle,
                                                 QOVRAGroupInfo* info);
/* Fills the caller's array with the encoder channels of a device (as many
 * as its channel_count in QOVRA_GetDGroupInfo). Local.
 * 0; 1008; 1009 info is null, or channels is null with a count above 0;
 * 1019 no tree loaded, or the device is unknown; 1020 the device has more
 * channels than count (the first count entries are written). */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetChannelInfo(int32_t handle,
                                                  QOVRAChannelsInfo* info);

/* Live video. */

/* Opens a live stream of a camera and writes its stream id. Blocking; the
 * time-out covers the media URL, the RTSP set-up and the start of play.
 * Media data then reaches fn on the stream's receive thread (see
 * QOVRAMediaDataCallback) until the stream is closed; user is passed back as
 * given. A null fn is accepted: the stream opens and its data goes
 * nowhere. info->transport is a QOVRATransport. When the open fails the
 * library closes what it started.
 * 0; 1008; 1009 info or stream_id is null; 1010; 1011; reply codes of the
 * stream set-up (8, 10, 11, 12, 13, 14 among them also for a transport
 * outside QOVRATransport, 15, 1000000 + status, 1003000 + status). */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetRealStream(
    int32_t handle, int32_t* stream_id, const QOVRARealStreamInfo* info,
    QOVRAMediaDataCallback fn, void* user, int32_t timeout_ms);
/* Closes a live stream. Blocking.
 * 0; 1008; 1009; 1010; 1011; 1013 no open stream has that id; 1014 no live
 * stream is open; a reply code (16, 17: the media session is gone). */
QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRealStreamBySeq(int32_t handle,
                                                        int32_t stream_id,
                                                        int32_t timeout_ms);
/* Closes every live stream opened for the camera, one after the other; the
 * time-out applies to each close. 0 when all closed, else the first failed
 * close's result; 1011 when no stream of that camera is open; 1008; 1009
 * camera_id is null. */
QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRealStreamByCameraId(
    int32_t handle, const char* camera_id, int32_t timeout_ms);

/* Recordings and playback. */

/* Asks the management server for the recordings of a camera in a time span
 * and stores them (at most 5000; a later query of the same camera replaces
 * them); writes how many are stored. Blocking; the server answers in pages
 * of up to 500 and the time-out covers all of them. Queries of one camera
 * from several threads take turns, the time-out counting the wait for the
 * turn. 0; 1008; 1009 query or count is null; 1010; 1011; 1013 nothing was
 * stored; a reply code (1000000 + status: the server refused). */
QOVRA_API int32_t QOVRA_CALL QOVRA_QueryRecord(int32_t handle,
                                               const QOVRARecordQuery* query,
                                               int32_t* count,
                                               int32_t timeout_ms);
/* Copies stored recordings list->first onwards, at most list->count, into
 * list->items and writes how many as list->returned (0 when first is past
 * the end). Local. 0; 1008; 1009 list is null, first is negative, or items
 * is null with a count; 1013 nothing stored for the camera. */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordInfo(int32_t handle,
                                                 QOVRARecordList* list);
/* Plays one stored recording (info->record_index in the list the last
 * QOVRA_QueryRecord of that camera stored) and writes the stream id;
 * otherwise as QOVRA_GetRealStream (media type 2 in fn).
 * 0; 1008; 1009 info, fn or stream_id is null, or record_index is
 * negative; 1010; 1011; 1013 record_index is past the stored list's end;
 * 1014 no list stored for the camera (nothing is sent for 1013 and 1014);
 * reply codes of the stream set-up. */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordStreamByFile(
    int32_t handle, int32_t* stream_id, const QOVRAFileStreamInfo* info,
    QOVRAMediaDataCallback fn, void* user, int32_t timeout_ms);
/* Plays a camera's recordings over a time span and writes the stream id;
 * otherwise as QOVRA_GetRealStream (media type 2 in fn).
 * 0; 1008; 1009 info, fn or stream_id is null; 1010; 1011; reply codes of
 * the stream set-up. */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordStreamByTime(
    int32_t handle, int32_t* stream_id, const QOVRATimeStreamInfo* info,
    QOVRAMediaDataCallback fn, void* user, int32_t timeout_ms);
/* Pause, resume (at normal speed) and speed of a playback. Blocking.
 * 0; 1008; 1009; 1010; 1011; a reply code (16, 17: no such session). */
QOVRA_API int32_t QOVRA_CALL QOVRA_PauseRecordStreamBySeq(int32_t handle,
                                                          int32_t stream_id,
                                                          int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_ResumeRecordStreamBySeq(int32_t handle,
                                                           int32_t stream_id,
                                                           int32_t timeout_ms);
/* speed in eighths: 8 is normal speed, 16 double, 4 half; 1009 for a
 * speed below 1. */
QOVRA_API int32_t QOVRA_CALL QOVRA_SetRecordStreamSpeed(int32_t handle,
                                                        int32_t stream_id,
                                                        int32_t speed,
                                                        int32_t timeout_ms);
/* Stops a playback. Blocking.
 * 0; 1008; 1009; 1010; 1011; 1013 no playback has that id; 1014 no playback
 * is open; a reply code. */
QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRecordStreamBySeq(int32_t handle,
                                                          int32_t stream_id,
                                                          int32_t timeout_ms);
/* Stops every playback opened for the camera, one after the other; the
 * time-out applies to each. 0 (also when none was open); 1008; 1009
 * camera_id is null; 1011 a stop did not succeed. */
QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRecordStreamByCameraId(
    int32_t handle, const char* camera_id, int32_t timeout_ms);

/* PTZ. Each call sends one command to the device server of the camera's
 * device (through the management server, which names it) and blocks for its
 * answer. Results: 0; 1007 the instance has no PTZ interface or queue;
 * 1008; 1009 the record is null; 1010; 1011 not logged in or refused;
 * 20 no device server serves the device; 1001000 + status the device server
 * refused (for a lock: another user holds the camera). */

/* Moves the camera in info->command's direction at info->step, or stops
 * (info->stop). */
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzDirection(
    int32_t handle, const QOVRAPtzDirectionInfo* info, int32_t timeout_ms);
/* Lens operation info->command: 0, 1, 2 send the device's operations 1, 2,
 * 3 with type 1, and 3, 4, 5 the same operations with type 2; any other
 * value sends operation 0. info->step and info->stop as for a direction. */
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzCameraOperation(
    int32_t handle, const QOVRAPtzDirectionInfo* info, int32_t timeout_ms);
/* Moves the camera to the absolute position x, y, z. */
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzSit(int32_t handle,
                                          const QOVRAPtzSitInfo* info,
                                          int32_t timeout_ms);
/* Sends the lock command info->command for the camera's PTZ. */
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzLockCamera(int32_t handle,
                                                 const QOVRAPtzLockInfo* info,
                                                 int32_t timeout_ms);
/* Light, wiper and infrared switches of the camera. */
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzLightControl(
    int32_t handle, const QOVRAPtzSwitchInfo* info, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzRainBrushControl(
    int32_t handle, const QOVRAPtzSwitchInfo* info, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzInfraredControl(
    int32_t handle, const QOVRAPtzSwitchInfo* info, int32_t timeout_ms);
/* Asks the management server for the camera's presets and copies them into
 * list (numbers 1..80 only). When the answer holds none, list stays as it
 * was and the result is still 0. Blocking. Results as above; 1009 list is
 * null; 1000000 + status the server refused. */
QOVRA_API int32_t QOVRA_CALL QOVRA_QueryPrePoint(int32_t handle,
                                                 QOVRAPrePointList* list,
                                                 int32_t timeout_ms);
/* Sends preset operation operation->operation for preset
 * operation->number with at most 31 characters of operation->name (may be
 * null). Results as above; 1021 the number is outside 1..80 (nothing
 * sent). */
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzPrePointOperation(
    int32_t handle, const QOVRAPrePointOperation* operation,
    int32_t timeout_ms);

/* Alarms. Results common to these calls: 1007 the instance has no alarm
 * interface or queue; 1008; 1010; 1011 not logged in, refused, or called
 * from a host callback. */

/* Adds the entries (devices or departments, channel and alarm-input numbers,
 * alarm types, watched all day) to the instance's alarm scheme and hands the
 * whole scheme to the alarm servers; alarms then reach the alarm callback.
 * Each call adds to what earlier calls built, until QOVRA_DisableAlarm.
 * Blocking. 0; 1009 info is null, or items is null with a count; 1015 the
 * scheme document could not be built; a reply code (21, 22: no alarm
 * server session, or not logged in there). */
QOVRA_API int32_t QOVRA_CALL QOVRA_EnableAlarm(
    int32_t handle, const QOVRAAlarmEnableInfo* info, int32_t timeout_ms);
/* Drops the instance's alarm scheme (at once, whatever the answer) and tells
 * the servers it is no longer valid. Blocking. 0; a reply code. */
QOVRA_API int32_t QOVRA_CALL QOVRA_DisableAlarm(int32_t handle,
                                                int32_t timeout_ms);
/* Counts the stored alarms of a channel in a time span and writes the count
 * (left as it was when the answer carried none). Blocking; queries of one
 * channel from several threads take turns, the time-out counting the wait.
 * 0; 1009 query or count is null; a reply code (1000556: the alarm server's
 * query failed). */
QOVRA_API int32_t QOVRA_CALL QOVRA_QueryAlarmCount(
    int32_t handle, const QOVRAAlarmQuery* query, int32_t* count,
    int32_t timeout_ms);
/* Lists count stored alarms of a channel from the first-th on and copies at
 * most list->capacity of them into list->items, writing list->returned (the
 * list is left as it was when the answer carried none). Blocking; turns as
 * for the count. 0; 1009 query or list is null, first, count or capacity
 * is negative, or items is null with a capacity; a reply code. */
QOVRA_API int32_t QOVRA_CALL QOVRA_QueryAlarmInfo(
    int32_t handle, const QOVRAAlarmQuery* query, QOVRAAlarmList* list,
    int32_t first, int32_t count, int32_t timeout_ms);

/* The user id the management server gave at login. Local.
 * 0; 1008; 1009 user_id is null; 1018 not logged in yet. */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetUserID(int32_t handle, int32_t* user_id);

#ifdef __cplusplus
}  /* extern "C" */
#endif

/* Layout checks. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#  define QOVRA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define QOVRA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#ifdef QOVRA_STATIC_ASSERT
#  define QOVRA_CHECK_OFFSET(rec, field, off) \
     QOVRA_STATIC_ASSERT(offsetof(rec, field) == (off), #rec "." #field)
#  define QOVRA_CHECK_SIZE(rec, size) \
     QOVRA_STATIC_ASSERT(sizeof(rec) == (size), "size of " #rec)

QOVRA_CHECK_SIZE(QOVRALoginInfo, 180);
QOVRA_CHECK_OFFSET(QOVRALoginInfo, port, 48);
QOVRA_CHECK_OFFSET(QOVRALoginInfo, user, 52);
QOVRA_CHECK_OFFSET(QOVRALoginInfo, password, 116);

QOVRA_CHECK_SIZE(QOVRAGroupRequest, 132);
QOVRA_CHECK_OFFSET(QOVRAGroupRequest, level, 128);

QOVRA_CHECK_SIZE(QOVRAGroupCount, 136);
QOVRA_CHECK_OFFSET(QOVRAGroupCount, sub_dep_count, 128);
QOVRA_CHECK_OFFSET(QOVRAGroupCount, device_count, 132);

QOVRA_CHECK_SIZE(QOVRADepInfo, 384);
QOVRA_CHECK_OFFSET(QOVRADepInfo, name, 128);

QOVRA_CHECK_SIZE(QOVRADeviceInfo, 508);
QOVRA_CHECK_OFFSET(QOVRADeviceInfo, name, 64);
QOVRA_CHECK_OFFSET(QOVRADeviceInfo, user, 320);
QOVRA_CHECK_OFFSET(QOVRADeviceInfo, password, 384);
QOVRA_CHECK_OFFSET(QOVRADeviceInfo, ip, 448);
QOVRA_CHECK_OFFSET(QOVRADeviceInfo, port, 496);
QOVRA_CHECK_OFFSET(QOVRADeviceInfo, manufacturer, 500);
QOVRA_CHECK_OFFSET(QOVRADeviceInfo, channel_count, 504);

QOVRA_CHECK_SIZE(QOVRAChannelInfo, 320);
QOVRA_CHECK_OFFSET(QOVRAChannelInfo, name, 64);

QOVRA_CHECK_SIZE(QOVRARealStreamInfo, 76);
QOVRA_CHECK_OFFSET(QOVRARealStreamInfo, stream_type, 64);
QOVRA_CHECK_OFFSET(QOVRARealStreamInfo, media_type, 68);
QOVRA_CHECK_OFFSET(QOVRARealStreamInfo, transport, 72);

QOVRA_CHECK_SIZE(QOVRARecordQuery, 88);
QOVRA_CHECK_OFFSET(QOVRARecordQuery, source, 64);
QOVRA_CHECK_OFFSET(QOVRARecordQuery, record_type, 68);
QOVRA_CHECK_OFFSET(QOVRARecordQuery, begin_time, 72);
QOVRA_CHECK_OFFSET(QOVRARecordQuery, end_time, 80);

QOVRA_CHECK_SIZE(QOVRARecordItem, 40);
QOVRA_CHECK_OFFSET(QOVRARecordItem, source, 4);
QOVRA_CHECK_OFFSET(QOVRARecordItem, value2, 8);
QOVRA_CHECK_OFFSET(QOVRARecordItem, begin_time, 16);
QOVRA_CHECK_OFFSET(QOVRARecordItem, end_time, 24);
QOVRA_CHECK_OFFSET(QOVRARecordItem, value3, 32);

QOVRA_CHECK_SIZE(QOVRAFileStreamInfo, 72);
QOVRA_CHECK_OFFSET(QOVRAFileStreamInfo, transport, 64);
QOVRA_CHECK_OFFSET(QOVRAFileStreamInfo, record_index, 68);

QOVRA_CHECK_SIZE(QOVRATimeStreamInfo, 88);
QOVRA_CHECK_OFFSET(QOVRATimeStreamInfo, transport, 64);
QOVRA_CHECK_OFFSET(QOVRATimeStreamInfo, source, 68);
QOVRA_CHECK_OFFSET(QOVRATimeStreamInfo, begin_time, 72);
QOVRA_CHECK_OFFSET(QOVRATimeStreamInfo, end_time, 80);

QOVRA_CHECK_SIZE(QOVRAPtzDirectionInfo, 76);
QOVRA_CHECK_OFFSET(QOVRAPtzDirectionInfo, command, 64);
QOVRA_CHECK_OFFSET(QOVRAPtzDirectionInfo, step, 68);
QOVRA_CHECK_OFFSET(QOVRAPtzDirectionInfo, stop, 72);

QOVRA_CHECK_SIZE(QOVRAPtzSitInfo, 76);
QOVRA_CHECK_OFFSET(QOVRAPtzSitInfo, x, 64);
QOVRA_CHECK_OFFSET(QOVRAPtzSitInfo, y, 68);
QOVRA_CHECK_OFFSET(QOVRAPtzSitInfo, z, 72);

QOVRA_CHECK_SIZE(QOVRAPtzLockInfo, 68);
QOVRA_CHECK_OFFSET(QOVRAPtzLockInfo, command, 64);

QOVRA_CHECK_SIZE(QOVRAPtzSwitchInfo, 65);
QOVRA_CHECK_OFFSET(QOVRAPtzSwitchInfo, on, 64);

QOVRA_CHECK_SIZE(QOVRAPrePoint, 36);
QOVRA_CHECK_OFFSET(QOVRAPrePoint, name, 4);

QOVRA_CHECK_SIZE(QOVRAPrePointList, 2948);
QOVRA_CHECK_OFFSET(QOVRAPrePointList, count, 64);
QOVRA_CHECK_OFFSET(QOVRAPrePointList, points, 68);

QOVRA_CHECK_OFFSET(QOVRAPrePointOperation, operation, 64);
QOVRA_CHECK_OFFSET(QOVRAPrePointOperation, number, 68);
QOVRA_CHECK_OFFSET(QOVRAPrePointOperation, name, 72);

QOVRA_CHECK_SIZE(QOVRAAlarmEnableItem, 76);
QOVRA_CHECK_OFFSET(QOVRAAlarmEnableItem, channel, 64);
QOVRA_CHECK_OFFSET(QOVRAAlarmEnableItem, input, 68);
QOVRA_CHECK_OFFSET(QOVRAAlarmEnableItem, alarm_type, 72);

QOVRA_CHECK_SIZE(QOVRAAlarmQuery, 88);
QOVRA_CHECK_OFFSET(QOVRAAlarmQuery, start_time, 64);
QOVRA_CHECK_OFFSET(QOVRAAlarmQuery, end_time, 72);
QOVRA_CHECK_OFFSET(QOVRAAlarmQuery, alarm_type, 80);

QOVRA_CHECK_SIZE(QOVRAAlarmItem, 96);
QOVRA_CHECK_OFFSET(QOVRAAlarmItem, value4, 4);
QOVRA_CHECK_OFFSET(QOVRAAlarmItem, text, 8);
QOVRA_CHECK_OFFSET(QOVRAAlarmItem, value72, 72);
QOVRA_CHECK_OFFSET(QOVRAAlarmItem, value80, 80);
QOVRA_CHECK_OFFSET(QOVRAAlarmItem, value84, 84);
QOVRA_CHECK_OFFSET(QOVRAAlarmItem, value4452, 88);

/* Records that carry pointers have the 32-bit layout only where pointers
 * are 4 bytes. */
#  if UINTPTR_MAX == 0xFFFFFFFFu
QOVRA_CHECK_SIZE(QOVRAGroupInfo, 144);
QOVRA_CHECK_OFFSET(QOVRAGroupInfo, deps, 132);
QOVRA_CHECK_OFFSET(QOVRAGroupInfo, device_count, 136);
QOVRA_CHECK_OFFSET(QOVRAGroupInfo, devices, 140);
QOVRA_CHECK_SIZE(QOVRAChannelsInfo, 72);
QOVRA_CHECK_OFFSET(QOVRAChannelsInfo, channels, 68);
QOVRA_CHECK_SIZE(QOVRARecordList, 80);
QOVRA_CHECK_OFFSET(QOVRARecordList, items, 76);
QOVRA_CHECK_SIZE(QOVRAPrePointOperation, 76);
QOVRA_CHECK_SIZE(QOVRAAlarmEnableInfo, 8);
QOVRA_CHECK_SIZE(QOVRAAlarmList, 12);
#  endif
QOVRA_CHECK_OFFSET(QOVRAGroupInfo, sub_dep_count, 128);
QOVRA_CHECK_OFFSET(QOVRAChannelsInfo, count, 64);
QOVRA_CHECK_OFFSET(QOVRARecordList, first, 64);
QOVRA_CHECK_OFFSET(QOVRARecordList, count, 68);
QOVRA_CHECK_OFFSET(QOVRARecordList, returned, 72);
QOVRA_CHECK_OFFSET(QOVRAAlarmList, returned, 4);

#  undef QOVRA_CHECK_OFFSET
#  undef QOVRA_CHECK_SIZE
#  undef QOVRA_STATIC_ASSERT
#endif /* QOVRA_STATIC_ASSERT */

/* The header's own helpers go; QOVRA_API and QOVRA_CALL stay for the
 * host's callback declarations. */
#undef QOVRA_ALIGN8

#endif /* QOVRA_QOVRA_H_ */
