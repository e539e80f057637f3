#include "modules/media/talk_sender.h"

#include "base/d_logger.h"
#include "core/stream_event_msgs.h"
#include "modules/media/media_session_table.h"
#include "modules/media/rtsp_module_pool.h"
#include "rtp/rtp_sess_std_tcp.h"

namespace Qovra {

namespace {
constexpr const char* kLog = "TransitModule";
}  // namespace

int32_t TalkSender::Send(const char* data, int32_t length) {
  if (data == nullptr || length < 1) return -1;
  int32_t result = 0;
  // The table's lock keeps every session visited, and the RTSP module that
  // sends for it, alive until the send returns: a close erases the session
  // under this lock before it deletes the module.
  m_parts.sessions.VisitLocked(kMediaTalk, [&](MediaSession& session) {
    if (session.m_road.m_mediaStep != kMediaStepPlaying) return true;
    RtspModulePool::RtspRef module = m_parts.rtsp.Get(session.m_road.m_rtspModuleId);
    if (!module || !module->IsConnected()) {
      // One talk's lost connection must not silence the others.
      ORB_LOG_INFO(kLog, "rtsp[%d] is null or unconnect", session.m_road.m_rtspModuleId);
      result = -1;
      return true;
    }
    // A UDP talk has no way back to the device: it sends nothing.
    auto* rtp = dynamic_cast<CRTPSessStdTcp*>(session.GetUnit()->GetRtpSession());
    if (rtp != nullptr) rtp->SendRtp(reinterpret_cast<const uint8_t*>(data), length);
    return true;
  });
  return result;
}

}  // namespace Qovra
