/*
 * Opens live, playback and talk streams in three answered steps. HandleOpen checks the request,
 * enters a session under its sequence number and forwards the message to the management server.
 * OnAnswer then runs the handler listed in kSteps: the management server's answer leads to an RTSP
 * module and a SETUP, the SETUP answer starts reception and sends the PLAY, and the PLAY answer
 * completes the open. During the RTSP steps the host's request is parked under the RTSP sequence
 * number, which the session keeps in m_openWaitSeq. A step that fails closes the session and
 * answers the host with a code.
 */
#include "modules/media/media_open_road.h"

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "base/d_message_queue.h"
#include "base/d_str.h"
#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_interface_entity.h"
#include "core/real_video_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "modules/media/media_closer.h"
#include "modules/media/media_session_table.h"
#include "modules/media/rtp_receive_slots.h"
#include "modules/media/rtsp_module_pool.h"
#include "rtp/rtp_server_base.h"
#include "rtp/rtp_session.h"
#include "rtsp/rtsp_media_url.h"
#include "rtsp/rtsp_request_form.h"

namespace Qovra {

namespace {

constexpr const char* kLog = "TransitModule";
constexpr int32_t kRightLive = 1;
constexpr int32_t kRightPlayback = 2;  // playing a recording
constexpr int32_t kRightDownload = 4;  // fetching it at full speed
// The camera of a live request left the device tree while the URL came.
constexpr int32_t kReplyCameraGone = 9;
// The encoder record's camera type of a camera whose device commands go to
// a device server.
constexpr int32_t kCameraTypeOnDeviceServer = 1;
constexpr int32_t kServerTypeDms = 4;
// A lookup the server manager keeps the answer of without a command
// waiting for it.
constexpr int32_t kLookupAhead = 1;

// What an open request of any road carries, wherever its body keeps it.
struct OpenView {
  // The pointers in a view lead into the message body, so a view is good only while its message is
  // held.
  int32_t mediaType = 0;
  const char* cameraId = "";
  // Playback keeps this default, because its body's m_transport tells playing from downloading and
  // is not a transport.
  int32_t transport = 1;
  MediaUrlFields* url = nullptr;
  // Null unless the body is an extended one.
  StreamForwardFields* forward = nullptr;
  // Answer fields filled from the SETUP answer of a forwarded stream.
  char* ssrc = nullptr;
  int32_t ssrcSize = 0;
  char* serverHost = nullptr;
  int32_t serverHostSize = 0;
  int32_t* serverPort = nullptr;
};

// sizeof gives the capacity because these body fields are arrays; for a pointer it would give the
// pointer's own size.
template <class B>
void ViewAnswerFields(B* b, OpenView* v) {
  v->ssrc = b->m_ssrc;
  v->ssrcSize = sizeof b->m_ssrc;
  v->serverHost = b->m_serverHost;
  v->serverHostSize = sizeof b->m_serverHost;
  v->serverPort = &b->m_serverPort;
}

// A playback by file or by time (Body), forwarded when the body is the
// extended one (Ex).
template <class Body, class Ex>
bool ViewPlayback(QOVRAMessage* msg, OpenView* v) {
  auto* b = msg->GetBodyAs<Body>();
  if (b == nullptr) return false;
  v->mediaType = kMediaPlayback;
  v->cameraId = b->m_cameraId;
  v->url = b;
  v->forward = msg->GetBodyAs<Ex>();
  ViewAnswerFields(b, v);
  return true;
}

// False for a body of no opening road.
bool ViewOpen(QOVRAMessage* msg, OpenView* v) {
  if (auto* b = msg->GetBodyAs<OpenVideoExMsg>()) {
    v->mediaType = kMediaLive;
    v->cameraId = b->m_cameraId;
    v->transport = b->m_transport;
    v->url = b;
    // Live answer fields are taken from the extended body only, while ViewPlayback sets them for
    // both forms, so OnSetupAnswer has to test forward as well as ssrc.
    if (auto* ex = msg->GetBodyAs<OpenVideoExMsgEx>()) {
      v->forward = ex;
      ViewAnswerFields(ex, v);
    }
    return true;
  }
  if (ViewPlayback<StartPbByFileExMsg, StartPbByFileExMsgEx>(msg, v)) return true;
  if (ViewPlayback<StartPbByTimeExMsg, StartPbByTimeExMsgEx>(msg, v)) return true;
  if (auto* b = msg->GetBodyAs<StartTalkExMsg>()) {
    v->mediaType = kMediaTalk;
    v->cameraId = b->m_cameraId;
    v->transport = b->m_rtspMode;
    v->url = b;
    return true;
  }
  return false;
}

const char* RtspModuleName(int32_t mediaType) {
  return mediaType == kMediaLive       ? "realRtspMdl"
         : mediaType == kMediaPlayback ? "pbRtspMdl"
                                       : "talkRtspMdl";
}

}  // namespace

// The two steps in a row are the one a session waits in for this answer and the one it enters on
// success. Only OnCmsAnswer compares the first; all three handlers set the second.
const MediaOpenRoad::StepRow MediaOpenRoad::kSteps[] = {
    {kAnswerCms, kMediaStepReqToCms, kMediaStepSetupSent, &MediaOpenRoad::OnCmsAnswer},
    {kRtspSetup, kMediaStepSetupSent, kMediaStepPlaySent, &MediaOpenRoad::OnSetupAnswer},
    {kRtspPlay, kMediaStepPlaySent, kMediaStepPlaying, &MediaOpenRoad::OnPlayAnswer},
};

int32_t MediaOpenRoad::OnAnswer(int32_t answer, QOVRAMessage* msg) {
  for (const StepRow& row : kSteps) {
    if (row.answer == answer) return (this->*row.onAnswer)(msg, row);
  }
  return -1;
}

// A refusal is not answered here: a non-zero return leaves msg to the caller, and 0 means that a
// later step answers it. A command that is neither live nor talk goes to OpenPlayback, which
// returns kReplyNoBody for a body of neither playback kind.
int32_t MediaOpenRoad::HandleOpen(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  switch (msg->GetBody()->m_cmdId) {
    case kCmdOpenVideo:
      return OpenLive(msg, false);
    case kCmdOpenVideoEx:
      return OpenLive(msg, true);
    case kCmdStartTalk:
      return OpenTalk(msg);
    default:
      return OpenPlayback(msg);
  }
}

int32_t MediaOpenRoad::OpenLive(QOVRAMessage* msg, bool ex) {
  auto* body = msg->GetBodyAs<OpenVideoExMsg>();
  if (body == nullptr) return kReplyNoBody;
  const int32_t checked = m_parts.host.Env().CheckChannel(body->m_cameraId, kRightLive, true);
  if (checked != 0) return checked;
  // The request's sequence number doubles as the session id; the answer handlers rely on this to
  // find the session again by m_seq.
  orb::DRef<RealSession> session(new (std::nothrow) RealSession(body->m_seq));
  if (!session) return -1;
  if (!ex) session->m_immediate = body->m_transport;
  session->m_streamType = body->m_streamType;
  if (!ex)
    ORB_LOG_INFO(kLog, "TransitModule::HandleOpenVideo: sessionId[%d],cameraId[%s]", body->m_seq,
                 body->m_cameraId);
  body->m_sessionId = body->m_seq;
  return Start(msg, session.Get(), body->m_cameraId, body->m_dataCallback, body->m_user);
}

int32_t MediaOpenRoad::OpenPlayback(QOVRAMessage* msg) {
  orb::DRef<PlaybackSession> session(new (std::nothrow) PlaybackSession(msg->GetBody()->m_seq));
  if (!session) return -1;
  int32_t checked = kReplyNoBody;
  if (auto* b = msg->GetBodyAs<StartPbByFileExMsg>()) {
    // An m_transport of 1 asks for the playing right, 2, and any other value for the download
    // right, 4. The same field is kept as m_speedFlag.
    checked = m_parts.host.Env().CheckChannel(
        b->m_cameraId, b->m_transport == 1 ? kRightPlayback : kRightDownload, b->m_source == 2);
    if (checked != 0) return checked;
    session->m_speedFlag = b->m_transport;
    session->m_noRange = 0;
    session->m_startTime = b->m_beginTime;
    session->m_endTime = b->m_endTime;
    b->m_sessionId = b->m_seq;
    ORB_LOG_INFO(kLog, "TransitModule::HandleStartPlaybackByFile: sessionId[%d],cameraId[%s]",
                 b->m_seq, b->m_cameraId);
    session->m_road.m_forward = msg->GetBodyAs<StartPbByFileExMsgEx>() != nullptr;
    return Start(msg, session.Get(), b->m_cameraId, b->m_dataCallback, b->m_user);
  }
  if (auto* b = msg->GetBodyAs<StartPbByTimeExMsg>()) {
    checked = m_parts.host.Env().CheckChannel(
        b->m_cameraId, b->m_transport == 1 ? kRightPlayback : kRightDownload, true);
    if (checked != 0) return checked;
    session->m_speedFlag = b->m_transport;
    // Only the by-file branch copies the start and end times; this one sets m_noRange instead.
    session->m_noRange = 1;
    b->m_sessionId = b->m_seq;
    ORB_LOG_INFO(kLog, "TransitModule::HandleStartPlaybackByTime: sessionId[%d],cameraId[%s]",
                 b->m_seq, b->m_cameraId);
    session->m_road.m_forward = msg->GetBodyAs<StartPbByTimeExMsgEx>() != nullptr;
    return Start(msg, session.Get(), b->m_cameraId, b->m_dataCallback, b->m_user);
  }
  return checked;
}

int32_t MediaOpenRoad::OpenTalk(QOVRAMessage* msg) {
  auto* b = msg->GetBodyAs<StartTalkExMsg>();
  if (b == nullptr) return kReplyNoBody;
  // The talk right is the management server's to grant; the entity's
  // channel check is for the stream rights only.
  orb::DRef<TalkSession> session(new (std::nothrow) TalkSession(b->m_seq));
  if (!session) return -1;
  session->m_audioType = b->m_audioType;
  session->m_talkType = b->m_talkType;
  session->m_audioBits = b->m_audioBits;
  session->m_sampleRate = b->m_sampleRate;
  b->m_sessionId = b->m_seq;
  ORB_LOG_INFO(kLog, "QOVRATalk::HandleStartTalk sessionId[%d] szId[%s]", b->m_seq, b->m_cameraId);
  return Start(msg, session.Get(), b->m_cameraId, b->m_dataCallback, b->m_user);
}

int32_t MediaOpenRoad::Start(QOVRAMessage* msg, MediaSession* session, const char* cameraId,
                             QOVRAMediaDataCallback callback, void* user) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  session->m_listener = m_listener;
  session->SetDataCallback(callback, user);
  orb::DFieldCopy(session->m_cameraId, cameraId);
  session->m_road.m_mediaStep = kMediaStepReqToCms;
  // A session still under this id would keep its receive slot: it ends first.
  if (orb::DRef<MediaSession> old =
          m_parts.sessions.Find(session->m_mediaType, session->m_sessionId))
    m_closer.End(old.Get());
  // The entry is made before the forward, and a failed forward takes it out again. No module or
  // slot exists yet, so the closer is not needed for that.
  m_parts.sessions.Enter(session);
  if (m_parts.host.ForwardToCms(msg) != 0) {
    m_parts.sessions.Erase(session->m_mediaType, session->m_sessionId);
    return kReplyNotHandled;
  }
  return 0;
}

// Refusals are answered to the host here and return 0, so -1 means only that the body is no open
// request. On the good path msg is parked for the RTSP steps, not answered.
int32_t MediaOpenRoad::OnCmsAnswer(QOVRAMessage* msg, const StepRow& row) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  OpenView view;
  if (!ViewOpen(msg, &view)) return -1;
  QOVRACBMessage* body = msg->GetBody();
  const int32_t seq = body->m_seq;
  const uint32_t cms = view.url->m_session;
  orb::DRef<MediaSession> session = m_parts.sessions.Find(view.mediaType, seq);
  const int32_t talkType = session && view.mediaType == kMediaTalk
                               ? static_cast<TalkSession*>(session.Get())->m_talkType
                               : 0;
  // The session may be gone or may not know its number yet, and Close would then send nothing, so
  // the notice is built from the answer's own values.
  auto stop = [&] { m_closer.StopNotice(view.mediaType, cms, view.cameraId, talkType); };
  if (!session || session->GetState() == kDeliveryClosing) {
    // Only a granted stream leaves something to stop on the management server.
    if (body->m_result == 0) {
      ORB_LOG_INFO(kLog, "TransitModule::OnOpenAnswer StopNotice: sequence[%d],sessionForCMS[%u]",
                   seq, cms);
      stop();
    }
    if (session) m_closer.Close(session.Get());
    QOVRAMessage::Response(msg, kReplyNoMediaSession);
    return 0;
  }
  if (body->m_result != 0) {
    ORB_LOG_INFO(kLog, "TransitModule::OnOpenAnswer failed : sequence[%d], step[%d], retVal[%d]",
                 seq, session->m_road.m_mediaStep.load(), body->m_result);
    // Answered at any step: the host never waits out its time-out.
    m_closer.Close(session.Get());
    QOVRAMessage::Response(msg, body->m_result);
    return 0;
  }
  auto fail = [&](int32_t code) {
    stop();
    m_closer.Close(session.Get());
    QOVRAMessage::Response(msg, code);
    return 0;
  };
  // A later step means an answer for this open was already worked through: a session at
  // kMediaStepSetupSent must not get a second RTSP module.
  if (session->m_road.m_mediaStep > row.waiting) {
    ORB_LOG_INFO(kLog,
                 "TransitModule::OnOpenAnswer m_mediaStep > MEDIA_STEP_REQTOCMS : "
                 "sessionId[%d],sessionForCMS[%u],"
                 "rtspMdlId[%d]",
                 seq, cms, session->m_road.m_rtspModuleId);
    return fail(kReplyNoMediaSession);
  }
  if (view.mediaType == kMediaLive && !m_parts.host.Env().HasChannel(view.cameraId)) {
    m_closer.Close(session.Get());
    QOVRAMessage::Response(msg, kReplyCameraGone);
    return 0;
  }
  if (view.mediaType == kMediaTalk) {
    auto* talk = static_cast<TalkSession*>(session.Get());
    auto* b = msg->GetBodyAs<StartTalkExMsg>();
    // The granted audio must equal the requested one in type, bits and rate; a single difference,
    // such as a rate of 8000 asked and 16000 granted, ends the talk.
    if (b->m_grantedAudioType != talk->m_audioType || b->m_grantedAudioBits != talk->m_audioBits ||
        b->m_grantedSampleRate != talk->m_sampleRate) {
      ORB_LOG_INFO(kLog, "TransitModule::OnStartTalkResponse InnvalidParam szId[%s]",
                   view.cameraId);
      return fail(kReplyTalkMismatch);
    }
  }
  MediaUrlAddrs addrs;
  ParseMediaUrl(view.url->m_url.c_str(), &addrs);
  // An unreadable first address names no server to listen towards.
  if (addrs.firstResult < 0) return fail(kReplyRtspUnreachable);
  // A firstResult of 1 selects the IPv6 any-address, so that the local listener uses the same
  // address family as the server.
  const char* listenHost = addrs.firstResult == 1 ? "::" : "0.0.0.0";
  // Playback is fixed to framed TCP, and framed TCP is run as interleaved. A playback therefore
  // opens no local port, and its SETUP carries m_localRtpPort 0.
  const int32_t asked = view.mediaType == kMediaPlayback ? kRtpOverTcpFramed : view.transport;
  const int32_t transport = asked == kRtpOverTcpFramed ? kRtpInterleaved : asked;
  RtspModulePool::RtspRef module = m_parts.rtsp.Create(transport);
  if (!module) return fail(-1);
  // From here on the session names its module, so that a failure further down lets the closer find
  // and remove it.
  session->m_road.m_rtspModuleId = module->GetExtraValue();
  module->InitServer(addrs.hosts[0], addrs.ports[0], addrs.hosts[1], addrs.ports[1], addrs.hosts[2],
                     addrs.ports[2], addrs.hosts[3], addrs.ports[3]);
  module->SetThreadName(RtspModuleName(view.mediaType));
  module->Start();
  CRTPCommUnit* unit = session->GetUnit();
  unit->CreateRtpSession(transport);
  // Interleaved media arrives on the RTSP connection itself, so the module is given the unit
  // before the SETUP goes out.
  if (transport == kRtpInterleaved) module->BindRtpSession(unit);
  int32_t localPort = 0;
  if (transport == kRtpOverUdp) {
    localPort = ListenOnNextFreeRtpPair(unit->GetRtpSession(), listenHost, [&](uint32_t attempt, int32_t port,
                                                                               int32_t listened) {
      // Ports held by other processes may be many: the first few are told.
      if (attempt >= kListenFailuresLogged || view.mediaType != kMediaLive) return;
      char text[128];
      orb::DSnprintf(text, sizeof text, "RTP listen failed at: %d, ret=%d\n", port, listened);
      ORB_LOG_INFO(kLog, "listen times[%u] on %s", attempt, text);
    });
    // Zero means that no pair of ports could be opened; UDP cannot go on without one, while the
    // other transports leave localPort at 0.
    if (localPort == 0) {
      ORB_LOG_INFO(kLog,
                   "TransitModule::OnOpenAnswer rtp listen failed : "
                   "sessionId[%d],sessionForCMS[%u],rtspMdlId[%d]",
                   seq, cms, session->m_road.m_rtspModuleId);
      return fail(kReplyNoRtpPort);
    }
  }
  // Once the session knows its number, a host's stop or a lost connection makes Close send the
  // stop notice.
  session->m_road.m_cmsSession = cms;
  session->m_road.m_url = view.url->m_url;
  session->m_road.m_token = view.url->m_token;
  session->m_road.m_mediaStep = row.next;
  if (view.forward != nullptr) session->m_road.m_secondText = view.forward->m_secondText;
  orb::DRef<QOVRAMessage> setup = NewRtst(session.Get(), kRtspSetup);
  auto* rtst = setup ? setup->GetBodyAs<RtstMsg>() : nullptr;
  if (rtst == nullptr) return fail(-1);
  rtst->m_seq = m_parts.host.NextRequestSeq();
  rtst->m_localRtpPort = localPort;
  // An extended body may still ask for no forwarding; the SETUP then carries no destination.
  if (view.forward != nullptr && view.forward->m_forward) {
    rtst->m_forward = true;
    rtst->m_dstAddr = view.forward->m_dstAddr;
    rtst->m_dstPort = static_cast<uint16_t>(view.forward->m_dstPort);
    rtst->m_secondText = view.forward->m_secondText;
  }
  if (QOVRAMessage::Post(setup.Get(), module.Get(), m_parts.host.Worker(), true) != 0)
    return fail(kReplyNotSent);
  // Parking after the post is in time, because the answer is handled on this same worker once this
  // method has returned. A failed post leaves nothing parked.
  m_parts.host.Park(rtst->m_seq, msg);
  // Lets End find and answer the open when the session ends before the SETUP answer comes.
  session->m_road.m_openWaitSeq = rtst->m_seq;
  if (view.mediaType == kMediaLive) LookAheadDeviceServer(view.cameraId);
  ORB_LOG_INFO(kLog,
               "TransitModule::OnOpenAnswer sendMsg to RtspMdl : "
               "sessionId[%d],sessionForCMS[%u],rtspMdlId[%d]",
               seq, cms, session->m_road.m_rtspModuleId);
  return 0;
}

// False when nobody waits under this sequence number, for instance because End has already
// answered the open; the RTSP answer is then dropped and the session left alone. On true the
// caller holds the request and has to answer it or park it again.
bool MediaOpenRoad::TakeWaitingOpen(const RtstMsg& rtst, const char* handler,
                                    orb::DRef<QOVRAMessage>* open) {
  ORB_DCHECK_ON_WORKER(m_parts.host.Worker());
  if (m_parts.host.Unpark(rtst.m_seq, *open) == 0) return true;
  ORB_LOG_INFO(kLog, "%s PopWaitingMsg not found: sequence[%d]", handler, rtst.m_seq);
  return false;
}

int32_t MediaOpenRoad::OnSetupAnswer(QOVRAMessage* msg, const StepRow& row) {
  auto* rtst = msg->GetBodyAs<RtstMsg>();
  orb::DRef<QOVRAMessage> open;
  if (!TakeWaitingOpen(*rtst, "TransitModule::OnSetupAnswer", &open)) return -1;
  OpenView view;
  orb::DRef<MediaSession> session;
  // The lookup goes through the open, whose m_seq is the session id; rtst carries a sequence
  // number of its own.
  if (ViewOpen(open.Get(), &view))
    session = m_parts.sessions.Find(view.mediaType, open->GetBody()->m_seq);
  if (!session) {
    ORB_LOG_INFO(kLog, "TransitModule::OnSetupAnswer session is NULL: sequence[%d]",
                 open->GetBody()->m_seq);
    QOVRAMessage::Response(open.Get(), kReplyNoMediaSession);
    return 0;
  }
  // The open is out of the parking by now, so End finds none to answer and the host gets this code
  // alone.
  auto fail = [&](int32_t code) {
    m_closer.Close(session.Get());
    QOVRAMessage::Response(open.Get(), code);
    return 0;
  };
  RtspModulePool::RtspRef module = m_parts.rtsp.Get(session->m_road.m_rtspModuleId);
  if (!module) {
    ORB_LOG_INFO(kLog, "TransitModule::OnSetupAnswer  rtsp not Find: sequence[%d], RtspMdlId[%d]",
                 open->GetBody()->m_seq, session->m_road.m_rtspModuleId);
    return fail(kReplyNoRtspModule);
  }
  if (rtst->m_result != 0) return fail(rtst->m_result);
  session->m_road.m_rtspSession = rtst->m_session;
  session->m_road.m_mediaStep = row.next;
  CRTPCommUnit* unit = session->GetUnit();
  // Interleaved media was bound before the SETUP and needs no ports; the other transports cannot
  // receive until the server's ports are read from the SETUP answer.
  if (module->GetTransport() != kRtpInterleaved) {
    int32_t rtpPort = 0;
    int32_t rtcpPort = 0;
    char ssrc[32] = {};
    if (ParseServerPort(rtst->m_transport.c_str(), &rtpPort, &rtcpPort, ssrc, sizeof ssrc) != 0) {
      return fail(kReplyNoServerPort);
    }
    // Written into the body of the waiting open, so the host receives these values with the final
    // answer.
    if (view.forward != nullptr && view.ssrc != nullptr) {
      orb::DStrCopy(view.ssrc, ssrc, view.ssrcSize);
      *view.serverPort = rtpPort;
      orb::DStrCopy(view.serverHost, module->GetCurrentHost(), view.serverHostSize);
    }
    // Reception starts before the PLAY is sent, so that the first packets find a receiver.
    if (unit->StartRecv(module->GetCurrentHost(), rtpPort, rtcpPort) < 0)
      return fail(kReplyRtpStartFailed);
    if (m_parts.slots.Attach(unit) < 0) return fail(kReplyRtpStartFailed);
  }
  if (session->GetState() == kDeliveryPaused) {
    // Nothing would ever send the PLAY: the host is told now.
    return fail(kReplyNoMediaSession);
  }
  // The SETUP message is sent again with only its operation changed. Its sequence number stays the
  // same, so m_openWaitSeq is still right while the PLAY is out.
  m_parts.host.Park(rtst->m_seq, open.Get());
  rtst->m_operation = kRtspPlay;
  if (QOVRAMessage::Post(msg, module.Get(), m_parts.host.Worker(), true) != 0) {
    // Taken back before fail runs: End would otherwise find it parked and answer it with
    // kReplyNoMediaSession, and the host would be answered twice.
    m_parts.host.Unpark(rtst->m_seq, open);
    return fail(kReplyNotSent);
  }
  return 0;
}

int32_t MediaOpenRoad::OnPlayAnswer(QOVRAMessage* msg, const StepRow& row) {
  auto* rtst = msg->GetBodyAs<RtstMsg>();
  orb::DRef<QOVRAMessage> open;
  // None for the PLAY of a resume or a speed change: nobody waits for it.
  if (!TakeWaitingOpen(*rtst, "TransitModule::OnPlayAnswer", &open)) return -1;
  orb::DRef<MediaSession> session =
      m_parts.sessions.Find(rtst->m_mediaType, open->GetBody()->m_seq);
  if (!session) {
    ORB_LOG_INFO(kLog, "TransitModule::OnPlayAnswer session is NULL: sequence[%d]",
                 open->GetBody()->m_seq);
    QOVRAMessage::Response(open.Get(), kReplyNoMediaSession);
    return 0;
  }
  if (rtst->m_result != 0) {
    ORB_LOG_INFO(kLog, "TransitModule::OnPlayAnswer failed: sequence[%d], retVal[%d]",
                 open->GetBody()->m_seq, rtst->m_result);
    m_closer.Close(session.Get());
    QOVRAMessage::Response(open.Get(), rtst->m_result);
    return 0;
  }
  // The wait is over; with zero here a later End does not look for a parked open under a used
  // number.
  session->m_road.m_openWaitSeq = 0;
  session->m_road.m_mediaStep = row.next;
  QOVRAMessage::Response(open.Get(), 0);
  return 0;
}

// Asks for the camera's device server while the live stream is being set up, so that the server
// manager can know it before a device command needs it. The answer goes to the server manager's
// queue and not to this road. A missing piece just ends the attempt and leaves the stream as it
// is.
void MediaOpenRoad::LookAheadDeviceServer(const char* cameraId) {
  TransitEnv& env = m_parts.host.Env();
  if (env.GetCameraType(cameraId) != kCameraTypeOnDeviceServer) return;
  orb::DStr deviceId;
  if (!env.GetDeviceId(cameraId, &deviceId)) return;
  orb::DRef<QOVRAMessage> query = QOVRAMessage::Create(kCmdQueryDevServer);
  auto* body = query ? query->GetBodyAs<QueryDevServerMsg>() : nullptr;
  if (body == nullptr) return;
  orb::DFieldCopy(body->m_id, cameraId);
  orb::DFieldCopy(body->m_deviceId, deviceId.c_str());
  body->m_serverType = kServerTypeDms;
  body->m_requestKind = kLookupAhead;
  body->m_seq = m_parts.host.NextRequestSeq();
  QOVRAMessage::Post(query.Get(), m_parts.host.ModuleQueue(kModuleCms),
                     m_parts.host.ModuleQueue(kModuleServerMgr), true);
}

}  // namespace Qovra
