/*
 * Turns the host's pause, resume, speed and seek requests into RTSP requests for the module that
 * serves the session, all on the worker. HandleControl answers the host as soon as the request is
 * posted. A speed change on a playing playback takes two rounds: HandleControl posts a PAUSE
 * marked m_speedChange, and OnPauseAnswer follows it with a PLAY at the new speed. The two methods
 * share the session's m_state, which follows what was posted, not what the server answered.
 */
#include "modules/media/media_session_control.h"

#include "base/d_logger.h"
#include "base/d_message_queue.h"
#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_interface_entity.h"
#include "core/real_video_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "modules/media/media_session_table.h"
#include "modules/media/rtsp_module_pool.h"

namespace Qovra {

namespace {
constexpr const char* kLog = "TransitModule";
}  // namespace

// Pause, resume, speed and seek of every road: checks, builds the RTSP
// request, answers 0 once it is posted.
int32_t MediaSessionControl::HandleControl(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  const int32_t cmd = msg->GetBody()->m_cmdId;
  int32_t mediaType = kMediaLive;
  int32_t sessionId = 0;
  // Requests that carry no speed or range keep these values: a seek goes out with speed 1.0, a
  // resume with the range 0 to 0.
  float speed = 1.0f;
  int64_t start = 0;
  int64_t end = 0;
  if (auto* b = msg->GetBodyAs<PauseVideoMsg>()) {
    sessionId = b->m_sessionId;
  } else if (auto* b = msg->GetBodyAs<ResumeVideoMsg>()) {
    sessionId = b->m_sessionId;
  } else if (auto* b = msg->GetBodyAs<PausePlaybackMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
  } else if (auto* b = msg->GetBodyAs<ResumePlaybackMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
    speed = b->m_speed;
  } else if (auto* b = msg->GetBodyAs<SetSpeedPlaybackMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
    speed = b->m_speed;
  } else if (auto* b = msg->GetBodyAs<SeekPlaybackMsg>()) {
    mediaType = kMediaPlayback;
    sessionId = b->m_sessionId;
    start = b->m_beginTime;
    end = b->m_endTime;
  } else if (auto* b = msg->GetBodyAs<PauseTalkMsg>()) {
    mediaType = kMediaTalk;
    sessionId = b->m_sessionId;
  } else if (auto* b = msg->GetBodyAs<ResumeTalkMsg>()) {
    mediaType = kMediaTalk;
    sessionId = b->m_sessionId;
  } else {
    // On this and the other error returns msg has not been answered here; the code goes back to
    // the caller. Only the paths returning 0 call Response.
    return kReplyNoBody;
  }
  orb::DRef<MediaSession> session = m_parts.sessions.Find(mediaType, sessionId);
  // Only a playback pause needs the opening road to be finished. One that arrives while the PLAY
  // answer is still awaited is refused as if there were no session.
  if (!session || (cmd == kCmdPausePlayback && session->m_road.m_mediaStep != kMediaStepPlaying)) {
    ORB_LOG_INFO(kLog, "TransitModule::HandleSessionControl cmd[%d] session is NULL: sessionId[%d]",
                 cmd, sessionId);
    return kReplySessionNotFound;
  }
  RtspModulePool::RtspRef module = m_parts.rtsp.Get(session->m_road.m_rtspModuleId);
  if (!module) {
    ORB_LOG_INFO(kLog, "TransitModule::HandleSessionControl cmd[%d] RtspMdl not found: MdlId[%d]",
                 cmd, session->m_road.m_rtspModuleId);
    return kReplyNoRtspModule;
  }
  // A speed change pauses first only if the stream is playing. Playing, a change to 2.0 sends
  // PAUSE now and PLAY at 2.0 after the answer; paused, it sends that PLAY directly. This must be
  // worked out before m_state is changed below, as the later steps rely on the old state.
  const bool pausing = cmd == kCmdPauseVideo || cmd == kCmdPausePlayback || cmd == kCmdPauseTalk ||
                       (cmd == kCmdSetSpeedPlayback && session->m_state == kDeliveryPlaying);
  // Repeating a pause is no error: the host gets 0 and nothing goes to the RTSP module.
  if (cmd == kCmdPausePlayback && session->m_state == kDeliveryPaused) {
    QOVRAMessage::Response(msg, 0);
    return 0;
  }
  const int32_t operation = cmd == kCmdSeekPlayback ? kRtspPlayRange
                            : pausing               ? kRtspPause
                                                    : kRtspPlay;
  orb::DRef<QOVRAMessage> request = NewRtst(session.Get(), operation);
  // Leaving here keeps m_state as it was, since it is changed only once there is a request to
  // post.
  if (!request) return -1;
  auto* rtst = request->GetBodyAs<RtstMsg>();
  if (mediaType == kMediaLive) {
    rtst->m_sessionId = 0;
  } else if (mediaType == kMediaPlayback) {
    rtst->m_speed = speed;
    rtst->m_start = start;
    rtst->m_end = end;
    // The mark comes back in the answer and tells OnPauseAnswer to send the PLAY. Without it a
    // speed change would stop at the pause.
    rtst->m_speedChange = cmd == kCmdSetSpeedPlayback && pausing;
    if (cmd == kCmdPausePlayback || rtst->m_speedChange) session->m_state = kDeliveryPaused;
    if (cmd == kCmdResumePlayback || (cmd == kCmdSetSpeedPlayback && !pausing))
      session->m_state = kDeliveryPlaying;
  }
  QOVRAMessage::Post(request.Get(), module.Get(), m_parts.host.Worker(), true);
  QOVRAMessage::Response(msg, 0);
  return 0;
}

// Second half of a speed change. The answer to a plain pause, or to one of live or talk, needs
// nothing more and returns 0. The session is looked up again because it may have been closed while
// the PAUSE was on its way.
int32_t MediaSessionControl::OnPauseAnswer(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  auto* rtst = msg->GetBodyAs<RtstMsg>();
  orb::DRef<MediaSession> session = m_parts.sessions.Find(rtst->m_mediaType, rtst->m_sessionId);
  // The pause itself set the state already; an answer arriving after a
  // resume must not mark the playing stream paused again.
  if (!session || rtst->m_mediaType != kMediaPlayback || !rtst->m_speedChange) return 0;
  // A refused PAUSE still goes on with the new speed.
  RtspModulePool::RtspRef module = m_parts.rtsp.Get(session->m_road.m_rtspModuleId);
  if (!module) return kReplyNoRtspModule;
  orb::DRef<QOVRAMessage> play = NewRtst(session.Get(), kRtspPlay);
  if (!play) return -1;
  auto* body = play->GetBodyAs<RtstMsg>();
  // The speed is the one HandleControl put into the PAUSE request. The range stays 0 to 0, as in a
  // resume, so no new position is asked for.
  body->m_speed = rtst->m_speed;
  body->m_start = 0;
  body->m_end = 0;
  QOVRAMessage::Post(play.Get(), module.Get(), m_parts.host.Worker(), true);
  // Takes back the paused state HandleControl set for the first half, so the next speed change
  // pauses first again.
  session->m_state = kDeliveryPlaying;
  return 0;
}

}  // namespace Qovra
