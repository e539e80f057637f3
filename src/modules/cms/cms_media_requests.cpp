/*
 * Turns the library's live, playback and talk commands into requests to the management server, and
 * brings the media URL of each answer back into the command that asked for it. A builder checks
 * the body, works out the camera where the request names one and returns 0 once the request is
 * out, or else a reply code. The parked command then waits until a copier, chosen by the operation
 * of the answer, fills it and responds. The opening answer also grants a session, which the later
 * stop sends back to the server. Stops may come as notices or as requests, and both ways run the
 * same handlers.
 */
#include "modules/cms/cms_media_requests.h"

#include <cstring>
#include <string>

#include "base/d_logger.h"
#include "base/d_str.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "core/talk_msgs.h"
#include "devicegroup/chnl_id_less.h"
#include "protocol/messages/client/cfl_cu_start_play_back.h"
#include "protocol/messages/client/cfl_cu_start_talk.h"
#include "protocol/messages/client/cfl_cu_stop_play_back.h"
#include "protocol/messages/client/cfl_cu_stop_talk.h"
#include "protocol/messages/client/cfl_cu_stop_video.h"
#include "protocol/messages/client/cfl_cu_time_play.h"
#include "protocol/messages/client/cfl_cu_video.h"

namespace Qovra {

namespace {

// The talk type that names a device and its channel rather than a camera.
constexpr int32_t kTalkToDeviceChannel = 2;

using ServerMessage = ServerClientModule::ServerMessage;

// The URL, session and token of an opening answer into the command's
// answer fields; the answer classes of 45, 52 and 84 share them.
template <class Answer>
bool CopyMediaUrl(QOVRAMessage* waiting, const ServerMessage& answer) {
  // Both casts are checked before the first write, so a false return leaves the command's fields
  // as they were. The command's body must offer MediaUrlFields, whichever command it is.
  auto* fields = waiting->GetBodyAs<MediaUrlFields>();
  const auto* got = CFLMessageCast<Answer>(answer.message);
  if (fields == nullptr || got == nullptr) return false;
  // The scan ends one byte short of the array, so a URL that fills it without a NUL is still
  // bounded. In an array of 8 bytes with no NUL, 7 would be taken.
  fields->m_url.Assign(got->m_url,
                       static_cast<int32_t>(strnlen(got->m_url, sizeof(got->m_url) - 1)));
  fields->m_session = got->m_session;
  fields->m_token = got->m_token;
  return true;
}

// A stop that carries only the session of the opening answer.
template <class Request, class Body>
int32_t SendStop(ServerClientModule& module, QOVRAMessage* msg, const Body* body) {
  // The callers pass the result of GetBodyAs straight in, so a message with another body type ends
  // here, before anything is sent.
  if (body == nullptr) return kReplyNoBody;
  // The session is the only field filled in. No channel is looked up, so a stream or playback can
  // be stopped after its channel has left the device tree.
  return module.SendRequest<Request>(
      msg, [&](Request& r) { r.m_session = static_cast<uint32_t>(body->m_cmsSession); });
}

// Responds on both outcomes: a failed copy ends the command with kReplyBadBody instead of leaving
// it parked.
template <class Answer>
void AnswerMediaUrl(QOVRAMessage* waiting, const ServerMessage& answer) {
  QOVRAMessage::Response(waiting, CopyMediaUrl<Answer>(waiting, answer) ? kReplyOk : kReplyBadBody);
}

}  // namespace

// The rows capture this, so the family must live as long as the tables that hold them. A plain
// command and its Ex form share one handler, which reads the Ex body type for both; a message that
// cannot give that type is answered kReplyNoBody.
std::vector<ServerClientModule::RequestRow> CmsMediaRequests::RequestRows() {
  return {
      {kCmdOpenVideo, [this](QOVRAMessage* m) { return HandleOpenVideo(m); }},
      {kCmdOpenVideoEx, [this](QOVRAMessage* m) { return HandleOpenVideo(m); }},
      {kCmdGetStreamUrl, [this](QOVRAMessage* m) { return HandleGetStreamUrl(m); }},
      {kCmdCloseStreamUrl, [this](QOVRAMessage* m) { return HandleCloseStreamUrl(m); }},
      {kCmdStartPbByFile, [this](QOVRAMessage* m) { return HandleStartPbByFile(m); }},
      {kCmdStartPbByFileEx, [this](QOVRAMessage* m) { return HandleStartPbByFile(m); }},
      {kCmdStartPbByTime, [this](QOVRAMessage* m) { return HandleStartPbByTime(m); }},
      {kCmdStartPbByTimeEx, [this](QOVRAMessage* m) { return HandleStartPbByTime(m); }},
      {kCmdStartTalk, [this](QOVRAMessage* m) { return HandleStartTalk(m); }},
      // The stops are notices from the transit module; as requests they are
      // served the same way.
      {kCmdCloseVideo, [this](QOVRAMessage* m) { return HandleCloseVideo(m); }},
      {kCmdStopPlayback, [this](QOVRAMessage* m) { return HandleStopPlayback(m); }},
      {kCmdStopTalk, [this](QOVRAMessage* m) { return HandleStopTalk(m); }},
  };
}

// The rows are keyed by the server's operation, not by the library's command. One operation can
// therefore serve several commands, as the video one does, and its copier has to tell them apart.
std::vector<ServerClientModule::AnswerRow> CmsMediaRequests::AnswerRows() {
  // The stops (50, 53, 99) have no copier: their command is answered as it
  // stands.
  return {
      Answer(CFLCUVideoRequest::kOperation,
             [this](QOVRAMessage* w, const ServerMessage& a) { OnVideoAnswer(w, a); }),
      Answer(CFLCUStartPlayBackRequest::kOperation,
             [this](QOVRAMessage* w, const ServerMessage& a) { OnStartPbByFileResponse(w, a); }),
      Answer(CFLCUTimePlayRequest::kOperation,
             [this](QOVRAMessage* w, const ServerMessage& a) { OnStartPbByTimeResponse(w, a); }),
      Answer(CFLCUStartTalkRequest::kOperation,
             [this](QOVRAMessage* w, const ServerMessage& a) { OnStartTalkResponse(w, a); }),
  };
}

// True means that the message was one of the three stops, not that its request went out. The
// handlers are those of the request rows, so a new stop command needs a case here as well as a row
// there.
bool CmsMediaRequests::OnNotice(QOVRAMessage* msg) {
  int32_t sent = 0;
  switch (msg->GetBody()->m_cmdId) {
    case kCmdCloseVideo:
      sent = HandleCloseVideo(msg);
      break;
    case kCmdStopPlayback:
      sent = HandleStopPlayback(msg);
      break;
    case kCmdStopTalk:
      sent = HandleStopTalk(msg);
      break;
    default:
      return false;
  }
  // Nobody waits for a stop notice: its failure is only logged.
  if (sent != 0) {
    ORB_LOG_ERROR(m_module.LogName(), "%s stop notice %d not sent: %d", m_module.LogName(),
                  msg->GetBody()->m_cmdId, sent);
  }
  return true;
}

// ---------------------------------------------------------------- live

int32_t CmsMediaRequests::HandleOpenVideo(QOVRAMessage* msg) {
  return RequestVideo(msg, msg->GetBodyAs<OpenVideoExMsg>());
}

int32_t CmsMediaRequests::HandleGetStreamUrl(QOVRAMessage* msg) {
  return RequestVideo(msg, msg->GetBodyAs<GetStreamUrlMsg>());
}

// One template serves both commands because it uses only the stream and media type and what
// CameraOf reads. A further body type needs those same members.
template <class Body>
int32_t CmsMediaRequests::RequestVideo(QOVRAMessage* msg, Body* body) {
  if (body == nullptr) return kReplyNoBody;
  std::string camera;
  // A non-zero result is already a reply code and is returned unchanged. Nothing has been sent at
  // this point.
  if (const int32_t unknown = m_channels.CameraOf(*body, &camera)) return unknown;
  // The lambda refers to locals of this call (camera, body), so it may only be used to fill the
  // request before this method returns.
  return m_module.SendRequest<CFLCUVideoRequest>(msg, [&](CFLCUVideoRequest& r) {
    orb::DFieldCopy(r.m_cameraid, camera.c_str());
    // The host's two stream values, passed through.
    r.m_streamtype = static_cast<uint32_t>(body->m_streamType);
    r.m_type = static_cast<uint32_t>(body->m_mediaType);
  });
}

int32_t CmsMediaRequests::HandleCloseStreamUrl(QOVRAMessage* msg) {
  return SendStop<CFLCUStopVideoRequest>(m_module, msg, msg->GetBodyAs<CloseStreamUrlMsg>());
}

// Sends the same server request as the close of a bare stream URL; only the body type that holds
// the session differs.
int32_t CmsMediaRequests::HandleCloseVideo(QOVRAMessage* msg) {
  return SendStop<CFLCUStopVideoRequest>(m_module, msg, msg->GetBodyAs<CloseVideoExMsg>());
}

void CmsMediaRequests::OnVideoAnswer(QOVRAMessage* waiting, const ServerMessage& answer) {
  // The server answers both kinds of open with the same operation, so the command id in the parked
  // message decides which body is filled.
  const int32_t cmd = waiting->GetBody()->m_cmdId;
  if (cmd == kCmdOpenVideo || cmd == kCmdOpenVideoEx) {
    OnOpenVideoResponse(waiting, answer);
  } else if (cmd == kCmdGetStreamUrl) {
    OnGetStreamUrlResponse(waiting, answer);
  } else {
    // A video answer for a command that asked none: answered, not dropped.
    QOVRAMessage::Response(waiting, kReplyBadBody);
  }
}

void CmsMediaRequests::OnOpenVideoResponse(QOVRAMessage* waiting, const ServerMessage& answer) {
  AnswerMediaUrl<CFLCUVideoResponse>(waiting, answer);
}

void CmsMediaRequests::OnGetStreamUrlResponse(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<GetStreamUrlMsg>();
  const auto* got = CFLMessageCast<CFLCUVideoResponse>(answer.message);
  if (body == nullptr || got == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  // This body takes its URL by DFieldCopy into its own m_url, which is why the shared CopyMediaUrl
  // is not used here.
  orb::DFieldCopy(body->m_url, got->m_url);
  QOVRAMessage::Response(waiting, kReplyOk);
}

// ------------------------------------------------------------ playback

int32_t CmsMediaRequests::HandleStartPbByFile(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<StartPbByFileExMsg>();
  if (body == nullptr) return kReplyNoBody;
  std::string camera;
  if (const int32_t unknown = m_channels.CameraOf(*body, &camera)) return unknown;
  // This is the module's own session id, sent as m_id. It is not the playback's session: that one
  // arrives in the answer as m_session and is what HandleStopPlayback sends.
  const uint32_t id = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUStartPlayBackRequest>(msg, [&](CFLCUStartPlayBackRequest& r) {
    r.m_id = id;
    orb::DFieldCopy(r.m_cameraid, camera.c_str());
    // File name, source, storage server, disk and handle together point at one recording.
    // RecordFileInfo has the same five values, filled by DecodeRecords from a record query.
    orb::DFieldCopy(r.m_filename, body->m_fileName);
    r.m_source = static_cast<uint8_t>(body->m_source);
    r.m_ssId = static_cast<uint32_t>(body->m_storageServerId);
    orb::DFieldCopy(r.m_diskid, body->m_diskId);
    r.m_handle = static_cast<uint32_t>(body->m_fileHandle);
  });
}

int32_t CmsMediaRequests::HandleStartPbByTime(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<StartPbByTimeExMsg>();
  if (body == nullptr) return kReplyNoBody;
  std::string camera;
  // Playback by time has no file to name, so the camera, the source and the two times alone select
  // what is played.
  if (const int32_t unknown = m_channels.CameraOf(*body, &camera)) return unknown;
  const uint32_t id = m_module.GetSessionId();
  return m_module.SendRequest<CFLCUTimePlayRequest>(msg, [&](CFLCUTimePlayRequest& r) {
    r.m_id = id;
    orb::DFieldCopy(r.m_cameraid, camera.c_str());
    r.m_source = static_cast<uint8_t>(body->m_source);
    // The wire carries 32-bit seconds.
    r.m_begintime = static_cast<uint32_t>(body->m_beginTime);
    r.m_endtime = static_cast<uint32_t>(body->m_endTime);
  });
}

int32_t CmsMediaRequests::HandleStopPlayback(QOVRAMessage* msg) {
  return SendStop<CFLCUStopPlayBackRequest>(m_module, msg, msg->GetBodyAs<StopPlaybackExMsg>());
}

void CmsMediaRequests::OnStartPbByFileResponse(QOVRAMessage* waiting, const ServerMessage& answer) {
  AnswerMediaUrl<CFLCUStartPlayBackResponse>(waiting, answer);
}

void CmsMediaRequests::OnStartPbByTimeResponse(QOVRAMessage* waiting, const ServerMessage& answer) {
  AnswerMediaUrl<CFLCUTimePlayResponse>(waiting, answer);
}

// ---------------------------------------------------------------- talk

bool CmsMediaRequests::TalkTarget(const char* cameraId, int32_t talkType, bool forStop,
                                  std::string* camera, uint32_t* channel) const {
  *channel = 0;
  // Other talk types go out under the host's own id with channel 0. The tree is not consulted, so
  // they cannot fail here.
  if (talkType != kTalkToDeviceChannel) {
    *camera = cameraId;
    return true;
  }
  int32_t index = 0;
  // The device id and the index stay apart here, unlike the joined text of CameraTextOf. A channel
  // with index 3 on device "1000" gives camera "1000" and channel 3.
  if (m_channels.EncoderChannelOf(cameraId, camera, &index)) {
    *channel = static_cast<uint32_t>(index);
    return true;
  }
  // A start needs a channel that is in the tree now; only a stop goes on to read the id itself.
  if (!forStop) return false;
  // The channel has left the tree since the talk began: its id still names
  // the device and the channel, and the server's session must be closed.
  if (DGP::GetDevIdFromChnlId(std::string_view(cameraId), *camera) &&
      DGP::ParseChnlIdPart(index, cameraId, 1)) {
    *channel = static_cast<uint32_t>(index);
  } else {
    *camera = cameraId;
  }
  // If the id cannot be taken apart either, it is sent whole with channel 0. A stop thus gets a
  // target on every path, and its caller need not test the result.
  return true;
}

int32_t CmsMediaRequests::HandleStartTalk(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<StartTalkExMsg>();
  if (body == nullptr) return kReplyNoBody;
  // TalkTarget reads the id up to its NUL. An id that fills the whole array has none, so the last
  // byte is given up to end it. This changes the message's own body.
  body->m_cameraId[sizeof(body->m_cameraId) - 1] = '\0';
  std::string camera;
  uint32_t channel = 0;
  if (!TalkTarget(body->m_cameraId, body->m_talkType, false, &camera, &channel)) {
    return kReplyChannelUnknown;
  }
  return m_module.SendRequest<CFLCUStartTalkRequest>(msg, [&](CFLCUStartTalkRequest& r) {
    orb::DFieldCopy(r.m_cameraid, camera.c_str());
    r.m_channelno = channel;
    r.m_type = static_cast<uint32_t>(body->m_talkType);
    r.m_autiotype = static_cast<uint32_t>(body->m_audioType);
  });
}

// Unlike the video and playback stops, this one names camera, channel and type besides the
// session, so the target is worked out again from the body.
int32_t CmsMediaRequests::HandleStopTalk(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<StopTalkExMsg>();
  if (body == nullptr) return kReplyNoBody;
  body->m_cameraId[sizeof(body->m_cameraId) - 1] = '\0';
  std::string camera;
  uint32_t channel = 0;
  // The result is ignored on purpose: with forStop set, TalkTarget returns true on every path.
  TalkTarget(body->m_cameraId, body->m_talkType, true, &camera, &channel);
  return m_module.SendRequest<CFLCUStopTalkRequest>(msg, [&](CFLCUStopTalkRequest& r) {
    orb::DFieldCopy(r.m_cameraid, camera.c_str());
    r.m_channelno = channel;
    r.m_type = static_cast<uint32_t>(body->m_talkType);
    r.m_session = static_cast<uint32_t>(body->m_cmsSession);
  });
}

void CmsMediaRequests::OnStartTalkResponse(QOVRAMessage* waiting, const ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<StartTalkExMsg>();
  const auto* got = CFLMessageCast<CFLCUStartTalkResponse>(answer.message);
  // CopyMediaUrl stands last because it writes into the body. With the casts tested first, the URL
  // fields and the granted audio values are set together or not at all.
  if (body == nullptr || got == nullptr || !CopyMediaUrl<CFLCUStartTalkResponse>(waiting, answer)) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  // What the server granted is kept apart from the audio type asked for, since the two may differ.
  body->m_grantedAudioType = static_cast<int32_t>(got->m_autiotype);
  body->m_grantedAudioBits = static_cast<int32_t>(got->m_audiobit);
  body->m_grantedSampleRate = static_cast<int32_t>(got->m_auSampleRate);
  // The response comes after the last field is written, as it completes the command for whoever
  // waits on it.
  QOVRAMessage::Response(waiting, kReplyOk);
}

}  // namespace Qovra
