#include "modules/media/transit_module.h"

#include <new>

#include "base/d_logger.h"
#include "base/d_message_queue.h"
#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_host_call.h"
#include "core/qovra_interface_entity.h"
#include "core/real_video_msgs.h"
#include "core/server_info_msgs.h"
#include "core/stream_event_msgs.h"
#include "rtp/rtp_server_base.h"

namespace Qovra {

namespace {
constexpr const char* kLog = "TransitModule";
}  // namespace

class TransitModule::Host final : public TransitRoadHost {
 public:
  explicit Host(TransitModule* module) : m_module(module) {}

  orb::DMessageQueue* Worker() override { return m_module; }
  orb::DMessageQueue* ModuleQueue(int32_t type) override {
    return m_module->m_env != nullptr ? m_module->m_env->GetModule(type) : nullptr;
  }
  int32_t ForwardToCms(QOVRAMessage* msg) override {
    return QOVRAMessage::Post(msg, ModuleQueue(kModuleCms), m_module, false) == 0
               ? 0
               : kReplyNotHandled;
  }
  int32_t Park(int32_t seq, QOVRAMessage* msg) override {
    return m_module->AddWaitingMsg(seq, msg);
  }
  int32_t Unpark(int32_t seq, orb::DRef<QOVRAMessage>& out) override {
    return m_module->PopWaitingMsg(seq, out);
  }
  int32_t NextRequestSeq() override { return m_module->m_env->NextRequestSeq(); }
  TransitEnv& Env() override { return *m_module->m_transitEnv; }

 private:
  TransitModule* const m_module;
};

void PostToCallback(TransitRoadHost& host, QOVRAMessage* notice) {
  QOVRAMessage::Post(notice, host.ModuleQueue(kModuleCallback), nullptr, true);
}

orb::DRef<QOVRAMessage> NewRtst(MediaSession* session, int32_t operation) {
  orb::DRef<QOVRAMessage> request = QOVRAMessage::Create(kCmdRtst);
  auto* rtst = request ? request->GetBodyAs<RtstMsg>() : nullptr;
  if (rtst == nullptr) return nullptr;
  const MediaRoadState& road = session->m_road;
  rtst->m_mediaType = session->m_mediaType;
  rtst->m_operation = operation;
  rtst->m_rtspModuleId = road.m_rtspModuleId;
  rtst->m_sessionId = session->m_sessionId;
  rtst->m_url = road.m_url;
  rtst->m_session = road.m_rtspSession;
  rtst->m_token = road.m_token;
  rtst->m_forward = road.m_forward;
  rtst->m_secondText = road.m_secondText;
  if (session->m_mediaType == kMediaPlayback) {
    auto* pb = static_cast<PlaybackSession*>(session);
    rtst->m_speedMode = pb->m_speedFlag;
    rtst->m_rangeMode = pb->m_noRange;
    rtst->m_start = pb->m_startTime;
    rtst->m_end = pb->m_endTime;
  }
  return request;
}

TransitModule::TransitModule(QOVRAModuleEnv* env, std::unique_ptr<TransitEnv> transitEnv)
    : QOVRAModule(kModuleTransit, env),
      m_transitEnv(std::move(transitEnv)),
      m_host(new Host(this)),
      m_rtsp(env),
      m_tcpServer(new CRTPServerBase(nullptr, true)),
      m_udpServer(new CRTPServerBase(nullptr, false)),
      m_tcpThread(new CRTPThread(m_tcpServer.get())),
      m_udpThread(new CRTPThread(m_udpServer.get())),
      m_slots(this, kRetryCloseCmd, m_udpServer.get(), m_tcpServer.get(),
              [this](MediaSession* session) { return m_closer.Finish(session); }),
      m_closer({*m_host, m_sessions, m_rtsp, m_slots}),
      m_road({*m_host, m_sessions, m_rtsp, m_slots}, m_closer, this),
      m_control({*m_host, m_sessions, m_rtsp, m_slots}),
      m_exceptions({*m_host, m_sessions, m_rtsp, m_slots}, m_closer),
      m_talk({*m_host, m_sessions, m_rtsp, m_slots}) {}

TransitModule::~TransitModule() {
  StopWorkers();
  m_tcpThread.reset();
  m_udpThread.reset();
  m_closer.ClearAll();
  m_slots.DropClosing();
}

int32_t TransitModule::Start() {
  m_tcpThread->Start();
  m_udpThread->Start();
  m_rtsp.StartAll();
  return QOVRAModule::Start();
}

int32_t TransitModule::Stop() {
  m_tcpThread->Stop();
  m_udpThread->Stop();
  m_rtsp.StopAll();
  QOVRAModule::Stop();
  // The worker is gone: what waited for a round can be detached now.
  m_closer.ClearAll();
  m_slots.DropClosing();
  return 0;
}

// ---- the table, for the host's threads ----

orb::DRef<RealSession> TransitModule::GetRealSession(int32_t sessionId) {
  return m_sessions.FindAs<RealSession>(kMediaLive, sessionId);
}

orb::DRef<PlaybackSession> TransitModule::GetPbSession(int32_t sessionId) {
  return m_sessions.FindAs<PlaybackSession>(kMediaPlayback, sessionId);
}

orb::DRef<TalkSession> TransitModule::GetTalkSession(int32_t sessionId) {
  return m_sessions.FindAs<TalkSession>(kMediaTalk, sessionId);
}

int32_t TransitModule::SendTalkData(const char* data, int32_t length) {
  return m_talk.Send(data, length);
}

size_t TransitModule::GetSessionCount(int32_t mediaType) {
  if (mediaType != kMediaLive && mediaType != kMediaPlayback && mediaType != kMediaTalk) return 0;
  return m_sessions.Count(mediaType);
}

size_t TransitModule::GetRtspModuleCount() { return m_rtsp.Count(); }

int32_t TransitModule::GetServerSessionCount(int32_t transport) const {
  return m_slots.GetServedCount(transport);
}

bool TransitModule::SetSessionState(int32_t kind, int32_t sessionId, int32_t state) {
  if (kind != kMediaLive && kind != kMediaPlayback && kind != kMediaTalk) return false;
  orb::DRef<MediaSession> session = m_sessions.Find(kind, sessionId);
  if (!session) return false;
  session->SetState(state);
  return true;
}

bool TransitModule::IsDeliveringOnThisThread() const {
  // The sessions name this module as their listener while they deliver.
  return HostCallScope::IsInside(static_cast<const IMediaSessListener*>(this));
}

// ---- dispatch ----

int32_t TransitModule::DealWithOneRequest(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  switch (msg->GetBody()->m_cmdId) {
    case kCmdOpenVideo:
    case kCmdOpenVideoEx:
    case kCmdStartPbByFile:
    case kCmdStartPbByTime:
    case kCmdStartPbByFileEx:
    case kCmdStartPbByTimeEx:
    case kCmdStartTalk:
      return m_road.HandleOpen(msg);
    case kCmdCloseVideo:
    case kCmdStopPlayback:
    case kCmdStopTalk:
      return m_closer.HandleStop(msg);
    case kCmdPauseVideo:
    case kCmdResumeVideo:
    case kCmdPausePlayback:
    case kCmdResumePlayback:
    case kCmdSetSpeedPlayback:
    case kCmdSeekPlayback:
    case kCmdPauseTalk:
    case kCmdResumeTalk:
      return m_control.HandleControl(msg);
    case kCmdGetStreamUrl: {
      auto* body = msg->GetBodyAs<GetStreamUrlMsg>();
      ORB_LOG_INFO(kLog, "TransitModule::HandelGetStreamUrl: sessionId[%d],cameraId[%s]",
                   msg->GetBody()->m_seq, body != nullptr ? body->m_cameraId : "");
      return m_host->ForwardToCms(msg);
    }
    case kCmdCloseStreamUrl:
      ORB_LOG_INFO(kLog, "TransitModule::CloseStreamUrlMsg: sessionId[%d]", msg->GetBody()->m_seq);
      return m_host->ForwardToCms(msg);
    case kCmdQueryServerList:
      return HandleQueryServerStatus(msg);
    default:
      return kReplyNotHandled;
  }
}

int32_t TransitModule::DealWithOneResponse(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return -1;
  switch (msg->GetBody()->m_cmdId) {
    case kCmdOpenVideo:
    case kCmdOpenVideoEx:
    case kCmdStartPbByFile:
    case kCmdStartPbByTime:
    case kCmdStartPbByFileEx:
    case kCmdStartPbByTimeEx:
    case kCmdStartTalk:
      return m_road.OnAnswer(MediaOpenRoad::kAnswerCms, msg);
    case kCmdGetStreamUrl:
    case kCmdCloseStreamUrl:
      // The host gets the server's result: a refused stream URL is no
      // success.
      QOVRAMessage::Response(msg, msg->GetBody()->m_result);
      return 0;
    case kCmdQueryServerList:
      return OnQueryServerStatusResponse(msg);
    case kCmdRtst: {
      auto* rtst = msg->GetBodyAs<RtstMsg>();
      if (rtst == nullptr) return -1;
      if (rtst->m_mediaType == kMediaTalk && rtst->m_forward && rtst->m_operation != kRtspPause)
        return 0;
      if (rtst->m_operation == kRtspPause) return m_control.OnPauseAnswer(msg);
      if (rtst->m_operation == kRtspSetup || rtst->m_operation == kRtspPlay)
        return m_road.OnAnswer(rtst->m_operation, msg);
      return 0;
    }
    default:
      return -1;
  }
}

int32_t TransitModule::DealWithOneNotify(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return -1;
  if (m_slots.IsRetry(msg->GetBody()->m_cmdId)) {
    m_slots.Retry();
    return 0;
  }
  m_exceptions.OnNotice(msg);
  return 0;
}

// ---- server status ----

int32_t TransitModule::HandleQueryServerStatus(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(this);
  auto* body = msg->GetBodyAs<QueryServerListMsg>();
  if (body == nullptr) return kReplyNoBody;
  body->m_step = 0;
  return m_host->ForwardToCms(msg);
}

int32_t TransitModule::OnQueryServerStatusResponse(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(this);
  auto* body = msg->GetBodyAs<QueryServerListMsg>();
  if (body == nullptr) return -1;
  if (body->m_step == 0) {
    if (body->m_result != 0) {
      QOVRAMessage::Response(msg, body->m_result);
      return 0;
    }
    body->m_step = 1;
    if (QOVRAMessage::Post(msg, m_host->ModuleQueue(kModulePcs), this, false) != 0)
      QOVRAMessage::Response(msg, 0);
    return 0;
  }
  if (body->m_step == 1) QOVRAMessage::Response(msg, 0);
  return 0;
}

// ---- session events ----

int32_t TransitModule::OnMediaSessEvent(int32_t event, MediaSession* session) {
  if (session == nullptr) return -1;
  if (event == kMediaSessFirstData) {
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdVideoReceiveFirstData);
    auto* body = notice ? notice->GetBodyAs<VideoReceiveFirstDataMsg>() : nullptr;
    if (body == nullptr) return -1;
    body->m_sessionId = session->m_sessionId;
    body->m_mediaType = session->m_mediaType;
    PostToCallback(*m_host, notice.Get());
    return 0;
  }
  if (event == kMediaSessEmptyData && session->m_mediaType == kMediaPlayback) {
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdDataOver);
    auto* body = notice ? notice->GetBodyAs<DataOverMsg>() : nullptr;
    if (body == nullptr) return -1;
    body->m_transport = static_cast<PlaybackSession*>(session)->m_speedFlag;
    body->m_sessionNumber = session->m_sessionId;
    PostToCallback(*m_host, notice.Get());
  }
  return 0;
}

}  // namespace Qovra
