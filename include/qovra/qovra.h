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
#if defined(__cplusplus)
#  define QOVRA_ALIGN8 alignas(8)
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

/* Results of the exported functions. Any other positive value is the reply
 * code of the server's answer, passed through. */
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

/* Values of the status callback. */
typedef enum QOVRAStatus {
  QOVRA_STATUS_LOGIN = 1,           /* a login answer arrived with nobody waiting */
  QOVRA_STATUS_CMS_CLOSED = 2       /* the management-server connection closed */
} QOVRAStatus;

/* Host callbacks. */
typedef void(QOVRA_CALL* QOVRAStatusCallback)(int32_t handle, int32_t status,
                                              void* user);
typedef void(QOVRA_CALL* QOVRADeviceChangeCallback)(int32_t handle,
                                                    int32_t change_type,
                                                    const char* text1,
                                                    const char* text2,
                                                    const char* text3,
                                                    void* user);
typedef void(QOVRA_CALL* QOVRAAlarmCallback)(
    const char* alarm_id, int32_t device_type, const char* channel_id,
    const char* device_name, const char* channel_name, const char* coding,
    const char* message, int32_t alarm_type, int32_t status,
    int32_t alarm_level, int64_t alarm_time, const uint8_t* data,
    uint32_t data_length, const uint8_t* picture, uint32_t picture_length,
    void* user);
/* Media payloads of one stream: session id (the stream id), media type
 * (1 live, 2 playback, 3 talk), camera id, stream type, data, length. */
typedef void(QOVRA_CALL* QOVRAMediaDataCallback)(int32_t session_id,
                                                 int32_t media_type,
                                                 const char* camera_id,
                                                 int32_t stream_type,
                                                 const uint8_t* data,
                                                 int32_t length, void* user);

/* Caller-side records. */
typedef struct QOVRALoginInfo {
  char ip[48];                      /*   0 at most 45 characters are used */
  int32_t port;                     /*  48 */
  char user[64];                    /*  52 */
  char password[64];                /* 116 */
} QOVRALoginInfo;                   /* 180 */

typedef struct QOVRAGroupRequest {
  char coding[128];                 /*   0 department where loading starts */
  int32_t level;                    /* 128 levels below it; -1 all */
} QOVRAGroupRequest;                /* 132 */

typedef struct QOVRAGroupCount {
  char coding[128];                 /*   0 in */
  int32_t sub_dep_count;            /* 128 out */
  int32_t device_count;             /* 132 out */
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
  int32_t channel_count;            /* 504 added to the caller's value */
} QOVRADeviceInfo;                  /* 508 */

typedef struct QOVRAGroupInfo {
  char coding[128];                 /*   0 in */
  int32_t sub_dep_count;            /* 128 in: length of deps */
  QOVRADepInfo* deps;               /* 132 */
  int32_t device_count;             /* 136 in: length of devices */
  QOVRADeviceInfo* devices;         /* 140 */
} QOVRAGroupInfo;                   /* 144 with 4-byte pointers */

typedef struct QOVRAChannelInfo {
  char id[64];                      /*   0 channel id */
  char name[256];                   /*  64 */
} QOVRAChannelInfo;                 /* 320 */

typedef struct QOVRAChannelsInfo {
  char device_id[64];               /*   0 in */
  int32_t count;                    /*  64 in: length of channels */
  QOVRAChannelInfo* channels;       /*  68 */
} QOVRAChannelsInfo;                /*  72 with 4-byte pointers */

typedef struct QOVRARealStreamInfo {
  char camera_id[64];               /*   0 */
  int32_t stream_type;              /*  64 */
  int32_t media_type;               /*  68 */
  int32_t transport;                /*  72 */
} QOVRARealStreamInfo;              /*  76 */

typedef struct QOVRARecordQuery {
  char camera_id[64];               /*   0 */
  int32_t source;                   /*  64 */
  int32_t record_type;              /*  68 */
  QOVRA_ALIGN8 int64_t begin_time;  /*  72 */
  QOVRA_ALIGN8 int64_t end_time;    /*  80 */
} QOVRARecordQuery;                 /*  88 */

typedef struct QOVRARecordItem {
  int32_t index;                    /*   0 position in the stored list */
  int32_t source;                   /*   4 */
  int32_t value2;                   /*   8 */
  int32_t reserved;                 /*  12 not written */
  QOVRA_ALIGN8 int64_t begin_time;  /*  16 */
  QOVRA_ALIGN8 int64_t end_time;    /*  24 */
  QOVRA_ALIGN8 int64_t value3;      /*  32 */
} QOVRARecordItem;                  /*  40 */

typedef struct QOVRARecordList {
  char camera_id[64];               /*   0 in */
  int32_t first;                    /*  64 in: first stored record wanted */
  int32_t count;                    /*  68 in: length of items */
  int32_t returned;                 /*  72 out */
  QOVRARecordItem* items;           /*  76 */
} QOVRARecordList;                  /*  80 with 4-byte pointers */

typedef struct QOVRAFileStreamInfo {
  char camera_id[64];               /*   0 */
  int32_t transport;                /*  64 */
  int32_t record_index;             /*  68 position in the last stored list */
} QOVRAFileStreamInfo;              /*  72 */

typedef struct QOVRATimeStreamInfo {
  char camera_id[64];               /*   0 */
  int32_t transport;                /*  64 */
  int32_t source;                   /*  68 */
  QOVRA_ALIGN8 int64_t begin_time;  /*  72 */
  QOVRA_ALIGN8 int64_t end_time;    /*  80 */
} QOVRATimeStreamInfo;              /*  88 */

typedef struct QOVRAPtzDirectionInfo {
  char camera_id[64];               /*   0 */
  int32_t command;                  /*  64 direction, or camera operation 0..5 */
  int32_t step;                     /*  68 */
  uint8_t stop;                     /*  72 read as a flag */
} QOVRAPtzDirectionInfo;            /*  76 */

typedef struct QOVRAPtzSitInfo {
  char camera_id[64];               /*   0 */
  int32_t x;                        /*  64 */
  int32_t y;                        /*  68 */
  int32_t z;                        /*  72 */
} QOVRAPtzSitInfo;                  /*  76 */

typedef struct QOVRAPtzLockInfo {
  char camera_id[64];               /*   0 */
  int32_t command;                  /*  64 */
} QOVRAPtzLockInfo;                 /*  68 */

typedef struct QOVRAPtzSwitchInfo {
  char camera_id[64];               /*   0 */
  uint8_t on;                       /*  64 */
} QOVRAPtzSwitchInfo;               /*  65 */

typedef struct QOVRAPrePoint {
  int32_t number;                   /*   0 1..80 */
  char name[32];                    /*   4 */
} QOVRAPrePoint;                    /*  36 */

#define QOVRA_MAX_PRESETS 80

typedef struct QOVRAPrePointList {
  char camera_id[64];               /*   0 in; the stored camera id on success */
  int32_t count;                    /*  64 out */
  QOVRAPrePoint points[QOVRA_MAX_PRESETS]; /* 68 */
} QOVRAPrePointList;                /* 2948 */

typedef struct QOVRAPrePointOperation {
  char camera_id[64];               /*   0 */
  int32_t operation;                /*  64 */
  int32_t number;                   /*  68 1..80 */
  const char* name;                 /*  72 at most 255 characters are used */
} QOVRAPrePointOperation;           /*  76 with 4-byte pointers */

typedef struct QOVRAAlarmEnableItem {
  char id[64];                      /*   0 device id or department coding */
  int32_t channel;                  /*  64 */
  int32_t input;                    /*  68 */
  int32_t alarm_type;               /*  72 */
} QOVRAAlarmEnableItem;             /*  76 */

typedef struct QOVRAAlarmEnableInfo {
  uint32_t count;                   /*   0 */
  QOVRAAlarmEnableItem* items;      /*   4 */
} QOVRAAlarmEnableInfo;             /*   8 with 4-byte pointers */

/* The fields end at byte 84; the 8-aligned time fields round the record up
 * to 88 bytes. The library reads the fields only. */
typedef struct QOVRAAlarmQuery {
  char channel_id[64];              /*   0 */
  QOVRA_ALIGN8 int64_t start_time;  /*  64 */
  QOVRA_ALIGN8 int64_t end_time;    /*  72 */
  int32_t alarm_type;               /*  80 */
} QOVRAAlarmQuery;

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
QOVRA_API int32_t QOVRA_CALL QOVRA_Create(int32_t type, int32_t* handle);
QOVRA_API int32_t QOVRA_CALL QOVRA_Destroy(int32_t handle);

/* Host callbacks of an instance (fn must not be null; a later call replaces
 * the pair). A setter called while that callback runs on another thread
 * waits until it returns; inside the callback itself it may be called. */
QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRAStatusCallback(
    int32_t handle, QOVRAStatusCallback fn, void* user);
QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRADeviceChangeCallback(
    int32_t handle, QOVRADeviceChangeCallback fn, void* user);
QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRAAlarmCallback(
    int32_t handle, QOVRAAlarmCallback fn, void* user);

/* Session. */
QOVRA_API int32_t QOVRA_CALL QOVRA_Login(int32_t handle,
                                         const QOVRALoginInfo* info,
                                         int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_Logout(int32_t handle, int32_t timeout_ms);

/* Device tree. A load writes the length in bytes of the whole tree's
 * document, without a terminator; QOVRA_GetDGroupStr then copies exactly
 * that many bytes (1012 for any other length) and writes no NUL, so a host
 * that wants a C string passes a buffer one byte longer and ends it itself.
 * The group and channel readers always terminate the texts they write. */
QOVRA_API int32_t QOVRA_CALL QOVRA_LoadDGroupInfo(int32_t handle,
                                                  int32_t* length,
                                                  int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_LoadDGroupInfoLayered(
    int32_t handle, const QOVRAGroupRequest* request, int32_t* length,
    int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupStr(int32_t handle, char* buffer,
                                                int32_t length,
                                                int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupCount(int32_t handle,
                                                  QOVRAGroupCount* count);
QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupInfo(int32_t handle,
                                                 QOVRAGroupInfo* info);
QOVRA_API int32_t QOVRA_CALL QOVRA_GetChannelInfo(int32_t handle,
                                                  QOVRAChannelsInfo* info);

/* Live video. */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetRealStream(
    int32_t handle, int32_t* stream_id, const QOVRARealStreamInfo* info,
    QOVRAMediaDataCallback fn, void* user, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRealStreamBySeq(int32_t handle,
                                                        int32_t stream_id,
                                                        int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRealStreamByCameraId(
    int32_t handle, const char* camera_id, int32_t timeout_ms);

/* Recordings and playback. */
QOVRA_API int32_t QOVRA_CALL QOVRA_QueryRecord(int32_t handle,
                                               const QOVRARecordQuery* query,
                                               int32_t* count,
                                               int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordInfo(int32_t handle,
                                                 QOVRARecordList* list);
QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordStreamByFile(
    int32_t handle, int32_t* stream_id, const QOVRAFileStreamInfo* info,
    QOVRAMediaDataCallback fn, void* user, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordStreamByTime(
    int32_t handle, int32_t* stream_id, const QOVRATimeStreamInfo* info,
    QOVRAMediaDataCallback fn, void* user, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PauseRecordStreamBySeq(int32_t handle,
                                                          int32_t stream_id,
                                                          int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_ResumeRecordStreamBySeq(int32_t handle,
                                                           int32_t stream_id,
                                                           int32_t timeout_ms);
/* speed in eighths: 8 is normal speed, 16 double, 4 half. */
QOVRA_API int32_t QOVRA_CALL QOVRA_SetRecordStreamSpeed(int32_t handle,
                                                        int32_t stream_id,
                                                        int32_t speed,
                                                        int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRecordStreamBySeq(int32_t handle,
                                                          int32_t stream_id,
                                                          int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRecordStreamByCameraId(
    int32_t handle, const char* camera_id, int32_t timeout_ms);

/* PTZ. */
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzDirection(
    int32_t handle, const QOVRAPtzDirectionInfo* info, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzCameraOperation(
    int32_t handle, const QOVRAPtzDirectionInfo* info, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzSit(int32_t handle,
                                          const QOVRAPtzSitInfo* info,
                                          int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzLockCamera(int32_t handle,
                                                 const QOVRAPtzLockInfo* info,
                                                 int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzLightControl(
    int32_t handle, const QOVRAPtzSwitchInfo* info, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzRainBrushControl(
    int32_t handle, const QOVRAPtzSwitchInfo* info, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzInfraredControl(
    int32_t handle, const QOVRAPtzSwitchInfo* info, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_QueryPrePoint(int32_t handle,
                                                 QOVRAPrePointList* list,
                                                 int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_PtzPrePointOperation(
    int32_t handle, const QOVRAPrePointOperation* operation,
    int32_t timeout_ms);

/* Alarms. */
QOVRA_API int32_t QOVRA_CALL QOVRA_EnableAlarm(
    int32_t handle, const QOVRAAlarmEnableInfo* info, int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_DisableAlarm(int32_t handle,
                                                int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_QueryAlarmCount(
    int32_t handle, const QOVRAAlarmQuery* query, int32_t* count,
    int32_t timeout_ms);
QOVRA_API int32_t QOVRA_CALL QOVRA_QueryAlarmInfo(
    int32_t handle, const QOVRAAlarmQuery* query, QOVRAAlarmList* list,
    int32_t first, int32_t count, int32_t timeout_ms);

/* The user id the management server gave at login (1018 before it). */
QOVRA_API int32_t QOVRA_CALL QOVRA_GetUserID(int32_t handle, int32_t* user_id);

#ifdef __cplusplus
}  /* extern "C" */
#endif

/* Layout checks. */
#if defined(__cplusplus)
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
#endif /* QOVRA_STATIC_ASSERT */

#endif /* QOVRA_QOVRA_H_ */
