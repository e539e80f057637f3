// The RTSP methods and status codes, declared once: dispatch of a server's
// request to its listener operation, the reason texts, and the answer code
// a status gives a parked request.
#pragma once

#include <cstdint>

#include "protocol/http_codes.h"
#include "rtsp/i_rtsp_listener.h"

// X(codec method code, wire name, listener operation or nullptr). REDIRECT
// is read but goes to no operation.
#define RTSP_METHOD_MAP(X)                                              \
  X(kHTTPMethodOptions, "OPTIONS", &IRTSPListener::OnOptions)           \
  X(kHTTPMethodDescribe, "DESCRIBE", &IRTSPListener::OnDescribe)        \
  X(kHTTPMethodAnnounce, "ANNOUNCE", &IRTSPListener::OnAnnounce)        \
  X(kHTTPMethodSetup, "SETUP", &IRTSPListener::OnSetup)                 \
  X(kHTTPMethodPlay, "PLAY", &IRTSPListener::OnPlay)                    \
  X(kHTTPMethodPause, "PAUSE", &IRTSPListener::OnPause)                 \
  X(kHTTPMethodTeardown, "TEARDOWN", &IRTSPListener::OnTeardown)        \
  X(kHTTPMethodGetParameter, "GET_PARAMETER", &IRTSPListener::OnGetParameter) \
  X(kHTTPMethodSetParameter, "SET_PARAMETER", &IRTSPListener::OnServerRequest) \
  X(kHTTPMethodRedirect, "REDIRECT", nullptr)                           \
  X(kHTTPMethodRecord, "RECORD", &IRTSPListener::OnRecord)

// X(status, reason).
#define RTSP_STATUS_MAP(X)                          \
  X(200, "OK")                                      \
  X(400, "Bad Request")                             \
  X(401, "Unauthorized")                            \
  X(404, "Not Found")                               \
  X(405, "Method Not Allowed")                      \
  X(454, "Session Not Found")                       \
  X(455, "Method Not Valid in This State")          \
  X(457, "Invalid Range")                           \
  X(459, "Aggregate Operation Not Allowed")         \
  X(461, "Unsupported Transport")                   \
  X(500, "Internal Server Error")                   \
  X(501, "Not Implemented")                         \
  X(503, "Service Unavailable")

using RtspRequestHandler = int (IRTSPListener::*)(int, int, CRTSPRequestPdu*);

struct RtspMethodRow {
  int32_t code;
  const char* name;
  RtspRequestHandler handler;
};

// The row of a codec method code; null for a method RTSP does not have.
const RtspMethodRow* FindRtspMethod(int32_t code);
// The reason text of a status; "" for one outside the table.
const char* RtspStatusText(int32_t status);

// The answer a parked request gets for a response status: 0 for 2xx, else
// kRtspAnswerBase + status; a status that is not three digits (the decoder
// saturates a long one) gives kRtspAnswerBase itself.
constexpr int32_t kRtspAnswerBase = 1003000;
inline int32_t RtspAnswerCode(int32_t status) {
  if (!IsHTTPStatusCode(status)) return kRtspAnswerBase;
  return IsHTTPSuccess(status) ? 0 : kRtspAnswerBase + status;
}
