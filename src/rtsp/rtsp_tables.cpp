/*
 * Expands the header's method and status maps into constant arrays and searches them row by row,
 * so a row added to a map is found without a change here. Returned pointers stay valid for the
 * whole run.
 */
#include "rtsp/rtsp_tables.h"

namespace {

constexpr RtspMethodRow kRtspMethods[] = {
#define RTSP_METHOD_ROW(code, name, handler) {code, name, handler},
    RTSP_METHOD_MAP(RTSP_METHOD_ROW)
#undef RTSP_METHOD_ROW
};

struct StatusRow {
  int32_t status;
  const char* reason;
};

constexpr StatusRow kRtspStatuses[] = {
#define RTSP_STATUS_ROW(status, reason) {status, reason},
    RTSP_STATUS_MAP(RTSP_STATUS_ROW)
#undef RTSP_STATUS_ROW
};

}  // namespace

const RtspMethodRow* FindRtspMethod(int32_t code) {
  for (const RtspMethodRow& row : kRtspMethods) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const char* RtspStatusText(int32_t status) {
  for (const StatusRow& row : kRtspStatuses) {
    if (row.status == status) return row.reason;
  }
  return "";
}
