/*
 * Turns notices about failed streams and servers into ended sessions and messages to the host.
 * OnNotice picks the handler by command and, for the video notice, by its type. The single-stream
 * handlers find the session by RTSP module id or by the management server's number, close it,
 * rewrite the incoming body with the host's session id and pass that same message on.
 * OnServerException instead walks the RTSP modules of the named server, ends the sessions of the
 * matching kind and builds a new notice for each.
 */
#include "modules/media/media_exceptions.h"

#include <vector>

#include "base/d_field_text.h"
#include "base/d_message_queue.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "modules/media/media_closer.h"
#include "modules/media/media_session_table.h"
#include "modules/media/rtsp_module_pool.h"
#include "rtsp/rtsp_media_url.h"

namespace Qovra {

namespace {

// The session of that media type that the management server knows by cms.
orb::DRef<MediaSession> FindByCmsSession(const MediaSessionTable& sessions, int32_t mediaType,
                                         int32_t cms) {
  // The session stores the number unsigned while the notices carry it signed, so both are compared
  // as int32_t: a stored 4294967295 matches a notice with -1.
  return sessions.FindFirst([mediaType, cms](const MediaSession& s) {
    return s.m_mediaType == mediaType && static_cast<int32_t>(s.m_road.m_cmsSession) == cms;
  });
}

}  // namespace

int32_t MediaExceptions::OnNotice(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  switch (msg->GetBody()->m_cmdId) {
    case kCmdVideoRtspDisconnect:
      return OnRtspDisconnect(msg);
    case kCmdVideoExpction: {
      auto* body = msg->GetBodyAs<VideoExpctionMsg>();
      if (body != nullptr && body->m_noticeType == 1) return OnVideoSessionException(msg);
      if (body != nullptr && body->m_noticeType == 0) return OnServerException(msg, false);
      return -1;
    }
    case kCmdSSExpction:
      return OnServerException(msg, true);
    case kCmdTalkExpction:
      return OnTalkSessionException(msg);
    default:
      return -1;
  }
}

int32_t MediaExceptions::OnRtspDisconnect(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  auto* body = msg->GetBodyAs<VideoRtspDisconnectMsg>();
  if (body == nullptr) return -1;
  // The incoming field holds the RTSP module's id, not a session id; it is overwritten with the
  // host's session id before the message goes on.
  const int32_t moduleId = body->m_sessionId;
  // One session per RTSP module.
  const orb::DRef<MediaSession> found = m_parts.sessions.FindFirst(
      [moduleId](const MediaSession& s) { return s.m_road.m_rtspModuleId == moduleId; });
  if (!found) return -1;
  // Close rather than End: only the RTSP connection is lost, so the management server still has to
  // be told that the stream ended. The reference in found keeps the session readable afterwards.
  m_closer.Close(found.Get());
  body->m_sessionId = found->m_sessionId;
  body->m_mediaType = found->m_mediaType;
  PostToCallback(m_parts.host, msg);
  return 0;
}

int32_t MediaExceptions::OnVideoSessionException(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<VideoExpctionMsg>();
  if (body == nullptr) return -1;
  // Only live sessions are searched, so an equal number on a playback or a talk is left alone.
  // With 7000 in m_session and live session 12 holding that number, session 12 is closed and the
  // host receives 12.
  const orb::DRef<MediaSession> found =
      FindByCmsSession(m_parts.sessions, kMediaLive, body->m_session);
  if (!found) return -1;
  m_closer.Close(found.Get());
  orb::DFieldCopy(body->m_cameraId, found->m_cameraId);
  body->m_session = found->m_sessionId;
  PostToCallback(m_parts.host, msg);
  return 0;
}

int32_t MediaExceptions::OnTalkSessionException(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<TalkExpctionMsg>();
  // Zero is what a session holds until its open answer is taken in, so a zero here would match a
  // talk that is still opening.
  if (body == nullptr || body->m_cmsSession == 0) return -1;
  const orb::DRef<MediaSession> session =
      FindByCmsSession(m_parts.sessions, kMediaTalk, body->m_cmsSession);
  if (!session) return -1;
  auto* found = static_cast<TalkSession*>(session.Get());
  m_closer.Close(found);
  orb::DFieldCopy(body->m_cameraId, found->m_cameraId);
  body->m_sessionId = found->m_sessionId;
  body->m_talkType = found->m_talkType;
  PostToCallback(m_parts.host, msg);
  return 0;
}

int32_t MediaExceptions::OnServerException(QOVRAMessage* msg, bool storage) {
  char* url = nullptr;
  size_t urlSize = 0;
  if (auto* b = msg->GetBodyAs<VideoExpctionMsg>()) {
    url = b->m_url;
    urlSize = sizeof b->m_url;
  } else if (auto* b = msg->GetBodyAs<SSExpctionMsg>()) {
    url = b->m_notice;
    urlSize = sizeof b->m_notice;
  } else {
    return -1;
  }
  // The platform's text need not be terminated.
  url[urlSize - 1] = '\0';
  MediaUrlAddrs addrs;
  ParseMediaUrl(url, &addrs);
  for (const RtspModulePool::RtspRef& module : m_parts.rtsp.FindByServer(addrs)) {
    const int32_t moduleId = module->GetExtraValue();
    // A list of its own, because End erases from the table while the loop below runs.
    const std::vector<orb::DRef<MediaSession>> served =
        m_parts.sessions.Collect([moduleId, storage](const MediaSession& s) {
          if (s.m_road.m_rtspModuleId != moduleId) return false;
          return storage ? s.m_mediaType == kMediaPlayback
                         : s.m_mediaType == kMediaLive || s.m_mediaType == kMediaTalk;
        });
    // No TEARDOWN: the server is gone, and the module with its connection
    // goes with the session.
    for (const auto& session : served) {
      // Each session gets its own message with its own id; the incoming one is not passed on.
      orb::DRef<QOVRAMessage> notice;
      if (session->m_mediaType == kMediaTalk) {
        notice = QOVRAMessage::Create(kCmdTalkExpction);
        if (auto* t = notice ? notice->GetBodyAs<TalkExpctionMsg>() : nullptr) {
          orb::DFieldCopy(t->m_url, url);
          orb::DFieldCopy(t->m_cameraId, session->m_cameraId);
          t->m_talkType = static_cast<TalkSession*>(session.Get())->m_talkType;
          t->m_sessionId = session->m_sessionId;
        }
      } else if (storage) {
        notice = QOVRAMessage::Create(kCmdSSExpction);
        if (auto* n = notice ? notice->GetBodyAs<SSExpctionMsg>() : nullptr) {
          orb::DFieldCopy(n->m_notice, url);
          orb::DFieldCopy(n->m_cameraId, session->m_cameraId);
          n->m_sessionId = session->m_sessionId;
        }
      } else {
        notice = QOVRAMessage::Create(kCmdVideoExpction);
        if (auto* n = notice ? notice->GetBodyAs<VideoExpctionMsg>() : nullptr) {
          n->m_noticeType = 0;
          orb::DFieldCopy(n->m_url, url);
          orb::DFieldCopy(n->m_cameraId, session->m_cameraId);
          n->m_session = session->m_sessionId;
        }
      }
      // End, not Close, so no stop notice goes back to the management server that reported the
      // failure. The session ends even when no notice could be created.
      m_closer.End(session.Get());
      if (notice) PostToCallback(m_parts.host, notice.Get());
    }
    // A module that serves a session of the other kind stays with it: a
    // playback's connection is the storage server's notice to end, and
    // deleting it here would leave the playback without its module.
    if (served.empty() && !m_parts.sessions.FindFirst([moduleId](const MediaSession& s) {
          return s.m_road.m_rtspModuleId == moduleId;
        })) {
      // Reached only for a module with no session at all; the module of a session ended above is
      // left to the closer.
      m_parts.rtsp.Delete(moduleId);
    }
  }
  // Also 0 when no module or session matched the server.
  return 0;
}

}  // namespace Qovra
