/* A host written in C: every export called as a C program calls it. */
#include <string.h>

#include <qovra/qovra.h>

#include "capi/c_host.h"

/* Calls the library's exports from C with one handle the caller chose and checks the codes that
   come back. The answers are stored in call order in one array and compared only after the last
   call, so an early mismatch does not keep later exports from being exercised. The creation check
   is folded into the same scheme by storing the expected code when it behaves, which lets a single
   loop judge the whole array. The empty callback here only supplies a real function pointer of the
   type the status export takes. */
static void QOVRA_CALL OnStatus(int32_t handle, int32_t status, void* user) {
  (void)handle;
  (void)status;
  (void)user;
}

int QovraCHostUnknownHandle(int32_t h, int32_t* result) {
  QOVRALoginInfo login;
  QOVRAGroupRequest group_request;
  QOVRAGroupCount group_count;
  QOVRAGroupInfo group_info;
  QOVRAChannelsInfo channels;
  QOVRARealStreamInfo real;
  QOVRARecordQuery record_query;
  QOVRARecordList record_list;
  QOVRAFileStreamInfo file_stream;
  QOVRATimeStreamInfo time_stream;
  QOVRAPtzDirectionInfo direction;
  QOVRAPtzSitInfo sit;
  QOVRAPtzLockInfo lock;
  QOVRAPtzSwitchInfo sw;
  QOVRAPrePointList presets;
  QOVRAPrePointOperation preset_op;
  QOVRAAlarmEnableInfo alarm_enable;
  QOVRAAlarmQuery alarm_query;
  QOVRAAlarmList alarm_list;
  char buffer[16];
  int32_t out = 0;
  /* A non-zero start value, so that a failed creation writing 0 to the out parameter is noticed as
     well. */
  int32_t handle = 12345;
  /* One slot per call: the calls below fill 39 of the 40. Enlarge it before adding more than one
     call, since nothing checks n against the size. */
  int32_t r[40];
  int n = 0;
  int i;

  /* The records are passed to the exports as input, so they are zeroed rather than left with
     indeterminate stack contents. */
  memset(&login, 0, sizeof login);
  memset(&group_request, 0, sizeof group_request);
  memset(&group_count, 0, sizeof group_count);
  memset(&group_info, 0, sizeof group_info);
  memset(&channels, 0, sizeof channels);
  memset(&real, 0, sizeof real);
  memset(&record_query, 0, sizeof record_query);
  memset(&record_list, 0, sizeof record_list);
  memset(&file_stream, 0, sizeof file_stream);
  memset(&time_stream, 0, sizeof time_stream);
  memset(&direction, 0, sizeof direction);
  memset(&sit, 0, sizeof sit);
  memset(&lock, 0, sizeof lock);
  memset(&sw, 0, sizeof sw);
  memset(&presets, 0, sizeof presets);
  memset(&preset_op, 0, sizeof preset_op);
  memset(&alarm_enable, 0, sizeof alarm_enable);
  memset(&alarm_query, 0, sizeof alarm_query);
  memset(&alarm_list, 0, sizeof alarm_list);

  /* Only type 1 is served; the out handle stays as it was. */
  r[n++] = QOVRA_Create(2, &handle) == QOVRA_ERR_CREATE_TYPE && handle == 12345
               ? QOVRA_ERR_NO_HANDLE
               : -1;
  r[n++] = QOVRA_Destroy(h);
  r[n++] = QOVRA_SetQOVRAStatusCallback(h, OnStatus, NULL);
  /* NULL callbacks and zeroed records must still yield QOVRA_ERR_NO_HANDLE, so an unknown handle
     has to be reported ahead of any complaint about the other arguments. */
  r[n++] = QOVRA_SetQOVRADeviceChangeCallback(h, NULL, NULL);
  r[n++] = QOVRA_SetQOVRAAlarmCallback(h, NULL, NULL);
  r[n++] = QOVRA_Login(h, &login, 0);
  r[n++] = QOVRA_Logout(h, 0);
  r[n++] = QOVRA_LoadDGroupInfo(h, &out, 0);
  r[n++] = QOVRA_LoadDGroupInfoLayered(h, &group_request, &out, 0);
  r[n++] = QOVRA_GetDGroupStr(h, buffer, (int32_t)sizeof buffer, 0);
  r[n++] = QOVRA_GetDGroupCount(h, &group_count);
  r[n++] = QOVRA_GetDGroupInfo(h, &group_info);
  r[n++] = QOVRA_GetChannelInfo(h, &channels);
  r[n++] = QOVRA_GetRealStream(h, &out, &real, NULL, NULL, 0);
  r[n++] = QOVRA_CloseRealStreamBySeq(h, 1, 0);
  r[n++] = QOVRA_CloseRealStreamByCameraId(h, "cam", 0);
  r[n++] = QOVRA_QueryRecord(h, &record_query, &out, 0);
  r[n++] = QOVRA_GetRecordInfo(h, &record_list);
  r[n++] = QOVRA_GetRecordStreamByFile(h, &out, &file_stream, NULL, NULL, 0);
  r[n++] = QOVRA_GetRecordStreamByTime(h, &out, &time_stream, NULL, NULL, 0);
  r[n++] = QOVRA_PauseRecordStreamBySeq(h, 1, 0);
  r[n++] = QOVRA_ResumeRecordStreamBySeq(h, 1, 0);
  r[n++] = QOVRA_SetRecordStreamSpeed(h, 1, 8, 0);
  r[n++] = QOVRA_CloseRecordStreamBySeq(h, 1, 0);
  r[n++] = QOVRA_CloseRecordStreamByCameraId(h, "cam", 0);
  r[n++] = QOVRA_PtzDirection(h, &direction, 0);
  r[n++] = QOVRA_PtzCameraOperation(h, &direction, 0);
  r[n++] = QOVRA_PtzSit(h, &sit, 0);
  r[n++] = QOVRA_PtzLockCamera(h, &lock, 0);
  r[n++] = QOVRA_PtzLightControl(h, &sw, 0);
  r[n++] = QOVRA_PtzRainBrushControl(h, &sw, 0);
  r[n++] = QOVRA_PtzInfraredControl(h, &sw, 0);
  r[n++] = QOVRA_QueryPrePoint(h, &presets, 0);
  r[n++] = QOVRA_PtzPrePointOperation(h, &preset_op, 0);
  r[n++] = QOVRA_EnableAlarm(h, &alarm_enable, 0);
  r[n++] = QOVRA_DisableAlarm(h, 0);
  r[n++] = QOVRA_QueryAlarmCount(h, &alarm_query, &out, 0);
  r[n++] = QOVRA_QueryAlarmInfo(h, &alarm_query, &alarm_list, 0, 0, 0);
  r[n++] = QOVRA_GetUserID(h, &out);

  /* Slots follow call order, so the order of the calls above decides the number returned. If
     QOVRA_Destroy, the second call, answered something else, i would be 1 and the function would
     return 2. */
  for (i = 0; i < n; ++i) {
    if (r[i] != QOVRA_ERR_NO_HANDLE) {
      *result = r[i];
      return i + 1;
    }
  }
  *result = QOVRA_ERR_NO_HANDLE;
  return 0;
}
