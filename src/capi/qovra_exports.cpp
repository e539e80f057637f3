// The 39 exported functions. Each checks its input record where one is
// required before the lookup (those checks win over an unknown handle),
// finds the instance and hands the call to it; the instance's result is
// returned unchanged. Null out-pointers are refused by the instance, after
// the lookup, so that an unknown handle still gives 1008.

#include "capi/cpdll_qovra.h"
#include "capi/instance_map.h"
#include "qovra/qovra.h"

namespace {

// Runs f on the instance of the handle, holding the instance for the whole
// call. Nothing may throw across the C interface: allocation failures become
// 1002, anything else a failed request.
template <class F>
int32_t OnInstance(int32_t handle, F&& f) noexcept {
  // The lookup sits inside the try along with the call: the function is noexcept, so an exception
  // that got past these handlers would end the process through std::terminate.
  try {
    InstanceCall call = InstanceMap::FindInstance(handle);
    // f is not run for an unknown handle, so whatever the caller's out-pointers refer to stays as
    // it was.
    if (!call) return QOVRA_ERR_NO_HANDLE;
    // f runs to its end before this function returns, which is why the exports can pass lambdas
    // that capture their parameters by reference. An f that kept such a reference for later would
    // read a dead stack frame.
    return f(*call);
  } catch (const std::bad_alloc&) {
    // Handlers are tried in order, so this one has to stand before the catch-all, or running out
    // of memory would be reported as a failed request.
    return QOVRA_ERR_NO_MEMORY;
  } catch (...) {
    return QOVRA_ERR_SEND;
  }
}

// The coding that QOVRA_LoadDGroupInfo loads from: the root department.
constexpr char kRootCoding[] = "001";

}  // namespace

extern "C" {

// Builds, initialises and registers an instance. The type is checked before the pointer, so a
// wrong type together with a null handle gives QOVRA_ERR_CREATE_TYPE. The caller's variable is
// written only on success, after the instance has entered the map; on each error path it keeps its
// old value.
QOVRA_API int32_t QOVRA_CALL QOVRA_Create(int32_t type, int32_t* handle) {
  if (type != CPDLLQovra::kCreateType) return QOVRA_ERR_CREATE_TYPE;
  if (handle == nullptr) return QOVRA_ERR_PARAM;
  try {
    // Until the instance is in the map, this local reference is what holds it, so the early
    // returns below need no clean-up code of their own.
    orb::DRef<CPDLLQovra> instance = orb::DMakeRef<CPDLLQovra>(type);
    if (!instance) return QOVRA_ERR_NO_MEMORY;
    // Init runs before the instance has a handle or a map entry, so no other export can reach it
    // half set up. The particular code Init returns is dropped: the host sees QOVRA_ERR_INIT for
    // each value other than QOVRA_OK.
    if (instance->Init() != QOVRA_OK) return QOVRA_ERR_INIT;
    const int32_t h = InstanceMap::NextHandle();
    // The handle is stored before the insert, because from the insert on another thread can find
    // the instance, and it must know its own handle by then.
    instance->SetHandle(h);
    InstanceMap::Insert(h, instance.Get());
    *handle = h;
    return QOVRA_OK;
  } catch (const std::bad_alloc&) {
    return QOVRA_ERR_NO_MEMORY;
  } catch (...) {
    // Differs from OnInstance: an unexpected exception during creation counts as a failed
    // initialisation, not as a failed request.
    return QOVRA_ERR_INIT;
  }
}

// Works in two steps and not through OnInstance: first a short lookup decides whether this thread
// may destroy the instance, then the map entry is removed and the instance shut down. OnInstance
// would keep its hold on the instance during the shutdown, whereas here the inner block gives it
// up first.
QOVRA_API int32_t QOVRA_CALL QOVRA_Destroy(int32_t handle) {
  try {
    {
      // A host callback must not destroy its own instance: the delivery or
      // media thread it runs on would have to join itself.
      InstanceCall call = InstanceMap::FindInstance(handle);
      if (!call) return QOVRA_ERR_NO_HANDLE;
      // Refused while the map entry is still in place, so the instance stays usable and the host
      // can destroy it later from a thread of its own.
      if (call->IsDeliveryThread()) return QOVRA_ERR_SEND;
    }
    // A second lookup by handle, needed because the hold of the check above has ended. Another
    // thread may have destroyed the same handle in between; the empty reference then leads to the
    // same result as an unknown handle.
    orb::DRef<CPDLLQovra> instance = InstanceMap::Remove(handle);
    if (!instance) return QOVRA_ERR_NO_HANDLE;
    // Shutdown comes after the removal, so calls that arrive with this handle in the meantime no
    // longer find the instance. The local reference keeps the object alive until Shutdown has
    // returned.
    instance->Shutdown();
    return QOVRA_OK;
  } catch (...) {
    return QOVRA_ERR_SEND;
  }
}

QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRAStatusCallback(int32_t handle,
                                                          QOVRAStatusCallback fn,
                                                          void* user) {
  // fn and user go on as they are, with no check here; how a null fn is treated is up to
  // SetStatusCallback.
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.SetStatusCallback(fn, user); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRADeviceChangeCallback(
    int32_t handle, QOVRADeviceChangeCallback fn, void* user) {
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.SetDeviceChangeCallback(fn, user); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_SetQOVRAAlarmCallback(int32_t handle,
                                                         QOVRAAlarmCallback fn,
                                                         void* user) {
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.SetAlarmCallback(fn, user); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_Login(int32_t handle, const QOVRALoginInfo* info,
                                         int32_t timeout_ms) {
  // The lambda below dereferences info, so the null check cannot be left to the instance as it is
  // for out-pointers. The same holds for the other exports that take an input record.
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.Login(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_Logout(int32_t handle, int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.Logout(timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_LoadDGroupInfo(int32_t handle, int32_t* length,
                                                  int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) {
    // Shares LoadDGroupInfo with the layered export: a layered request with coding "001" and level
    // -1 ends in exactly this call.
    return q.LoadDGroupInfo(kRootCoding, -1, length, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_LoadDGroupInfoLayered(int32_t handle,
                                                         const QOVRAGroupRequest* request,
                                                         int32_t* length,
                                                         int32_t timeout_ms) {
  if (request == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) {
    // The size is taken from the field itself, so it follows a change of the record's layout. The
    // object must outlive the call below, which uses its c_str().
    const CallerText<sizeof request->coding> coding(request->coding);
    return q.LoadDGroupInfo(coding.c_str(), request->level, length, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupStr(int32_t handle, char* buffer, int32_t length,
                                                int32_t /*timeout_ms*/) {
  // Unlike the other out-pointers, buffer is checked before the lookup: a null buffer or a length
  // of 0 gives QOVRA_ERR_PARAM even when the handle is unknown. The timeout parameter is unnamed
  // because nothing here uses it.
  if (buffer == nullptr || length == 0) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.GetDGroupStr(buffer, length); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupCount(int32_t handle, QOVRAGroupCount* count) {
  // count is not checked here, so a null count with an unknown handle gives QOVRA_ERR_NO_HANDLE;
  // only with a known handle does the instance get to judge the pointer.
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.GetDGroupCount(count); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetDGroupInfo(int32_t handle, QOVRAGroupInfo* info) {
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.GetDGroupInfo(info); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetChannelInfo(int32_t handle, QOVRAChannelsInfo* info) {
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.GetChannelInfo(info); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetRealStream(int32_t handle, int32_t* stream_id,
                                                 const QOVRARealStreamInfo* info,
                                                 QOVRAMediaDataCallback fn, void* user,
                                                 int32_t timeout_ms) {
  // Only the input record is checked at this point; stream_id, fn and user reach the instance as
  // the host gave them.
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) {
    return q.GetRealStream(stream_id, *info, fn, user, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRealStreamBySeq(int32_t handle, int32_t stream_id,
                                                        int32_t timeout_ms) {
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.CloseRealStreamBySeq(stream_id, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRealStreamByCameraId(int32_t handle,
                                                             const char* camera_id,
                                                             int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) {
    // camera_id is a plain text pointer and not a record, so it is handed on without a null check
    // or a copy.
    return q.CloseRealStreamByCameraId(camera_id, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_QueryRecord(int32_t handle, const QOVRARecordQuery* query,
                                               int32_t* count, int32_t timeout_ms) {
  if (query == nullptr) return QOVRA_ERR_PARAM;
  // The record is passed by reference to the host's own memory, so it has to stay unchanged until
  // the call returns.
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.QueryRecord(*query, count, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordInfo(int32_t handle, QOVRARecordList* list) {
  // An out-pointer that is checked before the lookup, as in QOVRA_GetDGroupStr: a null list wins
  // over an unknown handle.
  if (list == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.GetRecordInfo(list); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordStreamByFile(int32_t handle, int32_t* stream_id,
                                                         const QOVRAFileStreamInfo* info,
                                                         QOVRAMediaDataCallback fn,
                                                         void* user, int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) {
    // The by-file and by-time exports differ in their record type and in the instance method they
    // call; the order of arguments is the same.
    return q.GetRecordStreamByFile(stream_id, *info, fn, user, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetRecordStreamByTime(int32_t handle, int32_t* stream_id,
                                                         const QOVRATimeStreamInfo* info,
                                                         QOVRAMediaDataCallback fn,
                                                         void* user, int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) {
    return q.GetRecordStreamByTime(stream_id, *info, fn, user, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PauseRecordStreamBySeq(int32_t handle, int32_t stream_id,
                                                          int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) {
    return q.PauseRecordStreamBySeq(stream_id, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_ResumeRecordStreamBySeq(int32_t handle, int32_t stream_id,
                                                           int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) {
    return q.ResumeRecordStreamBySeq(stream_id, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_SetRecordStreamSpeed(int32_t handle, int32_t stream_id,
                                                        int32_t speed, int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) {
    // speed is passed on without a range check, so any limits on it have to be applied by the
    // instance.
    return q.SetRecordStreamSpeed(stream_id, speed, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRecordStreamBySeq(int32_t handle, int32_t stream_id,
                                                          int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) {
    return q.CloseRecordStreamBySeq(stream_id, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_CloseRecordStreamByCameraId(int32_t handle,
                                                               const char* camera_id,
                                                               int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) {
    return q.CloseRecordStreamByCameraId(camera_id, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PtzDirection(int32_t handle,
                                                const QOVRAPtzDirectionInfo* info,
                                                int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  // This export and QOVRA_PtzCameraOperation take the same record type, so only the instance
  // method called tells the two requests apart. A change to that record affects both.
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.PtzDirection(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PtzCameraOperation(int32_t handle,
                                                      const QOVRAPtzDirectionInfo* info,
                                                      int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.PtzCameraOperation(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PtzSit(int32_t handle, const QOVRAPtzSitInfo* info,
                                          int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.PtzSit(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PtzLockCamera(int32_t handle, const QOVRAPtzLockInfo* info,
                                                 int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.PtzLockCamera(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PtzLightControl(int32_t handle,
                                                   const QOVRAPtzSwitchInfo* info,
                                                   int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  // The light, rain brush and infrared exports share one record type too; calling the wrong
  // instance method in one of them would still compile.
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.PtzLightControl(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PtzRainBrushControl(int32_t handle,
                                                       const QOVRAPtzSwitchInfo* info,
                                                       int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.PtzRainBrushControl(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PtzInfraredControl(int32_t handle,
                                                      const QOVRAPtzSwitchInfo* info,
                                                      int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.PtzInfraredControl(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_QueryPrePoint(int32_t handle, QOVRAPrePointList* list,
                                                 int32_t timeout_ms) {
  // list is an out-pointer left to the instance, so here, unlike in QOVRA_GetRecordInfo, an
  // unknown handle wins over a null list.
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.QueryPrePoint(list, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_PtzPrePointOperation(int32_t handle,
                                                        const QOVRAPrePointOperation* operation,
                                                        int32_t timeout_ms) {
  if (operation == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.PtzPrePointOperation(*operation, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_EnableAlarm(int32_t handle, const QOVRAAlarmEnableInfo* info,
                                               int32_t timeout_ms) {
  if (info == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.EnableAlarm(*info, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_DisableAlarm(int32_t handle, int32_t timeout_ms) {
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.DisableAlarm(timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_QueryAlarmCount(int32_t handle, const QOVRAAlarmQuery* query,
                                                   int32_t* count, int32_t timeout_ms) {
  if (query == nullptr) return QOVRA_ERR_PARAM;
  // With an unknown handle, a null query gives QOVRA_ERR_PARAM, while a valid query with a null
  // count gives QOVRA_ERR_NO_HANDLE.
  return OnInstance(handle,
                    [&](CPDLLQovra& q) { return q.QueryAlarmCount(*query, count, timeout_ms); });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_QueryAlarmInfo(int32_t handle, const QOVRAAlarmQuery* query,
                                                  QOVRAAlarmList* list, int32_t first,
                                                  int32_t count, int32_t timeout_ms) {
  if (query == nullptr) return QOVRA_ERR_PARAM;
  return OnInstance(handle, [&](CPDLLQovra& q) {
    // first and count are two neighbouring int32_t values, so swapping them would compile without
    // an error. Neither is checked for range here.
    return q.QueryAlarmInfo(*query, list, first, count, timeout_ms);
  });
}

QOVRA_API int32_t QOVRA_CALL QOVRA_GetUserID(int32_t handle, int32_t* user_id) {
  // Takes no timeout, and the null check of user_id is again left to the instance.
  return OnInstance(handle, [&](CPDLLQovra& q) { return q.GetUserID(user_id); });
}

}  // extern "C"
