/*
 * Turns the two picture monitor calls into commands 704 and 705 for the picture server's module,
 * letting a start through only while that module reports a login.
 */
#include "core/qovra_bay_impl.h"

#include "base/d_logger.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module_capabilities.h"

namespace Qovra {

namespace {

constexpr char kLogModule[] = "QOVRABay";

}  // namespace

int32_t QOVRABay::StartPicMonitor(const char* cameraId, QOVRABayPicCallback fn, void* user) {
  orb::DMessageQueue* pcs = m_services->GetModuleQueue(kModulePcs);
  const auto* login = dynamic_cast<const PcsLoginState*>(pcs);
  // dynamic_cast of a null pointer gives null, so a missing queue and a queue that is no
  // PcsLoginState both end here, before IsPcsLoggedIn could be called on nothing.
  if (login == nullptr || !login->IsPcsLoggedIn()) {
    ORB_LOG_ERROR(kLogModule, "logout error, not logined");
    return -1;
  }
  return Send<StartPicMonitorExMsg>(
      kCmdStartPicMonitor, kModulePcs,
      [&](StartPicMonitorExMsg& b) {
        orb::DFieldCopy(b.m_cameraId, cameraId);  // a null id leaves it empty
        b.m_callback = fn;
        b.m_user = user;
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRABay::StopPicMonitor(int32_t sessionId) {
  return Send<StopPicMonitorExMsg>(
      kCmdStopPicMonitor, kModulePcs,
      [&](StopPicMonitorExMsg& b) {
        b.m_sessionId = sessionId;
        return true;
      },
      kAnyCreateType);
}

}  // namespace Qovra
