/*
 * Sends camera analysis requests to the server manager module, kModuleServerMgr. Every public
 * method goes through SendForCamera, which refuses a null camera id or a missing login, copies the
 * id and lets the method's own lambda add the remaining fields. A people count spans three calls:
 * QueryPersonCount starts it, and the session from its answer is what the caller passes to
 * QueryPersonCountByPage and StopQueryPersonCount. That session is not remembered here, so the
 * caller has to keep it.
 */
#include "core/qovra_intelligent_impl.h"

#include "base/d_logger.h"
#include "core/intelligent_msgs.h"
#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

namespace {

constexpr char kLogModule[] = "QOVRAIntelligent";

// Adds a log line to the refusal; SendForCamera tests the id again but returns -1 silently. The
// text "(null)" is passed as a literal because handing a null pointer to %s is undefined.
bool CameraIdMissing(const char* cameraId) {
  if (cameraId != nullptr) return false;
  ORB_LOG_ERROR(kLogModule, "bad cameraId [%s]", "(null)");
  return true;
}

}  // namespace

// Defined in this source file rather than the header, so it can only be instantiated here, where
// all its callers are. Body must have an m_cameraId field.
template <class Body, class Fill>
int32_t QOVRAIntelligent::SendForCamera(int32_t cmdId, const char* cameraId, Fill&& fill) {
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  // The id is written before fill runs, so fill only adds its own fields. Its result is ignored
  // and true is returned, so a fill has no way to call off the request.
  return Send<Body>(cmdId, kModuleServerMgr, [&](Body& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    fill(b);
    return true;
  });
}

int32_t QOVRAIntelligent::GetIvsRule(const char* cameraId, int32_t value) {
  return SendForCamera<GetIvsRuleMsg>(kCmdGetIvsRule, cameraId,
                                      [&](GetIvsRuleMsg& b) { b.m_value = value; });
}

int32_t QOVRAIntelligent::QueryPersonCount(const char* cameraId, int32_t startTime,
                                           int32_t endTime, int32_t granularity) {
  return SendForCamera<QueryPersonCountMsg>(kCmdQueryPersonCount, cameraId,
                                            [&](QueryPersonCountMsg& b) {
                                              b.m_startTime = startTime;
                                              b.m_endTime = endTime;
                                              b.m_granularity = granularity;
                                            });
}

int32_t QOVRAIntelligent::QueryPersonCountByPage(const char* cameraId, int32_t querySession,
                                                 int32_t firstRecord, int32_t count) {
  // Logged before any check, so the line also appears for a call that is then refused.
  ORB_LOG_INFO(kLogModule, "find number stat. begin.");
  return SendForCamera<QueryPersonCountByPageMsg>(kCmdQueryPersonCountByPage, cameraId,
                                                  [&](QueryPersonCountByPageMsg& b) {
                                                    // A page is a start and a length, not a start and an
                                                    // end: firstRecord 100 with count 50 is sent as
                                                    // m_beginNum 100 and m_count 50.
                                                    b.m_querySession = querySession;
                                                    b.m_beginNum = firstRecord;
                                                    b.m_count = count;
                                                  });
}

int32_t QOVRAIntelligent::StopQueryPersonCount(const char* cameraId, int32_t querySession) {
  if (CameraIdMissing(cameraId)) return -1;
  return SendForCamera<StopQueryPersonCountMsg>(
      kCmdStopQueryPersonCount, cameraId,
      [&](StopQueryPersonCountMsg& b) { b.m_querySession = querySession; });
}

int32_t QOVRAIntelligent::IntelligentManualTrack(const char* cameraId, int32_t object,
                                                 int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom) {
  if (CameraIdMissing(cameraId)) return -1;
  return SendForCamera<IntelligentManualTrackMsg>(kCmdIntelligentManualTrack, cameraId,
                                                  [&](IntelligentManualTrackMsg& b) {
                                                    // The box travels as edges, not as a size: one 100
                                                    // wide starting at left 10 needs right 110.
                                                    b.m_object = object;
                                                    b.m_left = left;
                                                    b.m_top = top;
                                                    b.m_right = right;
                                                    b.m_bottom = bottom;
                                                  });
}

}  // namespace Qovra
