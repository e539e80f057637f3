/*
 * Ends media sessions on the worker, splitting what can be done at once from what must wait for a
 * running delivery. HandleStop finds the session a host request names and hands it to Close, which
 * sends the stop notice and goes on to End; End answers a parked open, drops the table entry and
 * gives up the receive slot. Finish undoes the bindings and removes the RTSP module, and can be
 * repeated after kBusy. The session table, the parked requests, the slots and the module pool are
 * all reached through m_parts.
 */
#include "modules/media/media_closer.h"

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "base/d_message_queue.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "modules/media/media_session_table.h"
#include "modules/media/rtp_receive_slots.h"
#include "modules/media/rtsp_module_pool.h"
#include "rtsp/rtsp_request_form.h"

namespace Qovra {

namespace {
constexpr const char* kLog = "TransitModule";

int32_t TalkTypeOf(const MediaSession* session) {
  return session->m_mediaType == kMediaTalk ? static_cast<const TalkSession*>(session)->m_talkType
                                            : 0;
}
}  // namespace

int32_t MediaCloser::Close(MediaSession* session) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  orb::DRef<MediaSession> held(session);
  // m_cmsSession stays zero until the open answer has been worked through, so a session that fails
  // earlier sends no notice from here.
  if (m_parts.host.Env().IsCmsLoggedIn() && session->m_road.m_cmsSession != 0) {
    StopNotice(session->m_mediaType, session->m_road.m_cmsSession, session->m_cameraId,
               TalkTypeOf(session));
  }
  return End(session);
}

int32_t MediaCloser::End(MediaSession* session) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  // End erases the table entry, which may hold the last other reference, so this one keeps the
  // session alive until the call is over.
  orb::DRef<MediaSession> held(session);
  MediaRoadState& road = session->m_road;
  // An open still waiting for its SETUP or PLAY answer is answered now: the
  // RTSP module that would answer goes with the session.
  orb::DRef<QOVRAMessage> open;
  // Unpark fails when an answer handler has already taken the open, so the request is answered
  // once: here, or by that handler with its own code.
  if (road.m_openWaitSeq != 0 && m_parts.host.Unpark(road.m_openWaitSeq, open) == 0) {
    QOVRAMessage::Response(open.Get(), kReplyNoMediaSession);
  }
  road.m_openWaitSeq = 0;
  // Out of the table at once, so that nothing finds it again; the module
  // and the receive slot go once no delivery runs in them.
  m_parts.sessions.Erase(session->m_mediaType, session->m_sessionId);
  return m_parts.slots.Close(session) == RtpReceiveSlots::kBusy ? kBusy : 0;
}

int32_t MediaCloser::Finish(MediaSession* session) {
  // The slot goes first and the module last, and each kBusy leaves before the deletion, so a retry
  // starts again from the top.
  if (m_parts.slots.TryDetach(session->GetUnit()) == RtpReceiveSlots::kBusy) return kBusy;
  const int32_t moduleId = session->m_road.m_rtspModuleId;
  RtspModulePool::RtspRef module = m_parts.rtsp.Get(moduleId);
  // A session that ended before its module was created has nothing more to undo.
  if (!module) return 0;
  if (module->GetTransport() == kRtpInterleaved &&
      module->TryUnbindRtpSession() == CRTSPClientCommMdl::kBusy) {
    return kBusy;
  }
  if (module->IsOneSession()) m_parts.rtsp.Delete(moduleId);
  return 0;
}

// Takes plain values instead of a session because the open road also calls it for an answer whose
// session is already gone. A type other than live or playback is sent as a talk stop.
void MediaCloser::StopNotice(int32_t mediaType, uint32_t cmsSession, const char* cameraId,
                             int32_t talkType) {
  orb::DMessageQueue* cms = m_parts.host.ModuleQueue(kModuleCms);
  orb::DRef<QOVRAMessage> stop;
  const auto session = static_cast<int32_t>(cmsSession);
  if (mediaType == kMediaLive) {
    stop = QOVRAMessage::Create(kCmdCloseVideo);
    if (auto* b = stop ? stop->GetBodyAs<CloseVideoExMsg>() : nullptr) b->m_cmsSession = session;
  } else if (mediaType == kMediaPlayback) {
    stop = QOVRAMessage::Create(kCmdStopPlayback);
    if (auto* b = stop ? stop->GetBodyAs<StopPlaybackExMsg>() : nullptr) b->m_cmsSession = session;
  } else {
    stop = QOVRAMessage::Create(kCmdStopTalk);
    if (auto* b = stop ? stop->GetBodyAs<StopTalkExMsg>() : nullptr) {
      orb::DFieldCopy(b->m_cameraId, cameraId);
      b->m_talkType = talkType;
      b->m_cmsSession = session;
    }
  }
  if (cms == nullptr || !stop || stop->GetBody() == nullptr) return;
  QOVRAMessage::Post(stop.Get(), cms, nullptr, true);
}

int32_t MediaCloser::HandleStop(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  int32_t mediaType = kMediaLive;
  int32_t sessionId = 0;
  int32_t* cmsField = nullptr;
  if (auto* b = msg->GetBodyAs<CloseVideoExMsg>()) {
    sessionId = b->m_sessionId;
    cmsField = &b->m_cmsSession;
  } else if (auto* b = msg->GetBodyAs<StopPlaybackExMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
    cmsField = &b->m_cmsSession;
  } else if (auto* b = msg->GetBodyAs<StopTalkExMsg>()) {
    mediaType = kMediaTalk;
    sessionId = b->m_sessionId;
    cmsField = &b->m_cmsSession;
  } else {
    return kReplyNoBody;
  }
  orb::DRef<MediaSession> session = m_parts.sessions.Find(mediaType, sessionId);
  if (session) {
    *cmsField = static_cast<int32_t>(session->m_road.m_cmsSession);
    // A busy detach is not reported to the host: the session is out of the table, so the stop is
    // still answered 0. A second stop of the same playback finds nothing and returns
    // kReplySessionNotFound.
    Close(session.Get());
    ORB_LOG_INFO(kLog, "TransitModule::HandleStop: sessionId[%d],sessionForCMS[%d]", sessionId,
                 *cmsField);
  } else if (mediaType != kMediaLive) {
    // A live close is answered 0 in every case.
    return kReplySessionNotFound;
  }
  QOVRAMessage::Response(msg, 0);
  return 0;
}

// No stop notice is sent, and parked opens and RTSP modules are not touched here.
void MediaCloser::ClearAll() {
  // The slots are given up outside the table's lock: a delivery holds its
  // server's lock and may look the table up from a host callback.
  for (auto& session : m_parts.sessions.TakeAll()) m_parts.slots.Detach(session->GetUnit());
}

}  // namespace Qovra
