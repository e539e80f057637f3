#include "modules/media/rtsp_client_comm_mdl.h"

#include <cstdlib>
#include <cstring>

#include "base/d_str.h"
#include "core/internal_msgs.h"
#include "core/playback_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_codes.h"
#include "core/stream_event_msgs.h"
#include "core/qovra_module_env.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "protocol/http_common.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtsp/rtsp_client.h"
#include "rtsp/rtsp_pdu.h"
#include "rtsp/rtsp_request_form.h"
#include "rtsp/rtsp_session_header.h"
#include "rtsp/rtsp_tables.h"

namespace Qovra {

static_assert(kReplyRtspStatusBase == kRtspAnswerBase, "RTSP answers share one base");
constexpr bool SameOperation(RtspOperation road, RtspFormOperation form) {
  return static_cast<int32_t>(road) == static_cast<int32_t>(form);
}
static_assert(SameOperation(kRtspSetup, kRtspFormSetup) && SameOperation(kRtspPlay, kRtspFormPlay) &&
                  SameOperation(kRtspPause, kRtspFormPause) && SameOperation(kRtspTeardown, kRtspFormTeardown) &&
                  SameOperation(kRtspPlayFromOffset, kRtspFormPlayFromOffset) &&
                  SameOperation(kRtspPlayRange, kRtspFormPlayRange),
              "the road's operations are the request forms'");

namespace {

class ModuleRtspClientEnv : public RtspClientEnv {
 public:
  explicit ModuleRtspClientEnv(QOVRAModuleEnv* env) : m_env(env) {}
  int32_t NextRequestSeq() override { return m_env != nullptr ? m_env->NextRequestSeq() : 0; }
  orb::DTimerMgr* GetTimerMgr() override { return m_env != nullptr ? m_env->GetTimerMgr() : nullptr; }
  orb::DMessageQueue* GetTransitQueue() override { return ModuleOf(kModuleTransit); }
  orb::DMessageQueue* GetCallbackQueue() override { return ModuleOf(kModuleCallback); }
  // The environment does not publish the management server's address;
  // ranking then counts every candidate as close, in index order.
  const char* GetCmsHost() override { return ""; }

 private:
  orb::DMessageQueue* ModuleOf(int32_t type) { return m_env != nullptr ? m_env->GetModule(type) : nullptr; }

  QOVRAModuleEnv* const m_env;
};

int64_t NowSeconds() { return platform::UnixTimeMs() / 1000; }

// The request form of a road's RTSP request on this connection.
RtspRequestForm RequestFormOf(const RtstMsg& rtst, uint32_t candidate, uint32_t cseq, int32_t transport) {
  RtspRequestForm form;
  form.operation = rtst.m_operation;
  form.mediaType = rtst.m_mediaType;
  form.url = rtst.m_url.c_str();
  form.candidate = candidate;
  form.token = rtst.m_token;
  form.session = rtst.m_session.c_str();
  form.cseq = cseq;
  form.transport = transport;
  form.clientRtpPort = rtst.m_localRtpPort;
  form.destination = rtst.m_dstAddr.GetLength() > 0 && rtst.m_dstPort != 0;
  form.destinationHost = rtst.m_dstAddr.c_str();
  form.destinationPort = rtst.m_dstPort;
  form.speedMode = rtst.m_speedMode;
  form.speed = rtst.m_speed;
  form.rangeMode = rtst.m_rangeMode;
  form.start = rtst.m_start;
  form.end = rtst.m_end;
  return form;
}

// The OPTIONS keep-alive; its send result is not looked at and nothing
// waits for its answer. Servers refresh a session on the requests that name
// it; one without a Session keeps only the connection.
void SendKeepAlive(CRTSPBase* client, uint32_t cseq, const char* session) {
  auto* options = new CRTSPRequestPdu();
  options->AddRef();
  HTTPRequest* request = options->GetRequest();
  if (BuildRtspOptions(cseq, request) == kRtspBuildOk) {
    orb::DStrCopy(request->m_session, session, sizeof request->m_session);
    client->SendPdu(0, options);
  }
  options->Release();
}

std::unique_ptr<CRTSPBase> MakeRtspClient(int32_t transport, IRTSPListener* listener) {
  if (transport == kRtpInterleaved) return std::unique_ptr<CRTSPBase>(new CRTSPStdClient(listener));
  return std::unique_ptr<CRTSPBase>(new CRTSPClient(listener));
}

}  // namespace

std::unique_ptr<RtspClientEnv> MakeModuleRtspClientEnv(QOVRAModuleEnv* env) {
  return std::unique_ptr<RtspClientEnv>(new ModuleRtspClientEnv(env));
}

CRTSPClientCommMdl::CRTSPClientCommMdl(QOVRAModuleEnv* moduleEnv, int32_t moduleId, int32_t transport,
                                       bool oneSession, std::unique_ptr<RtspClientEnv> env)
    : QOVRAModule(kModuleRtsp, moduleEnv, moduleId),
      m_env(env ? std::move(env) : MakeModuleRtspClientEnv(moduleEnv)),
      m_client(MakeRtspClient(transport, this)),
      m_interleavedClient(dynamic_cast<CRTSPStdClient*>(m_client.get())),
      m_oneSession(oneSession),
      m_transport(transport) {
  // Its posts are one check per arrival on the connection, some hundreds of
  // microseconds apart at a camera's rate: a worker that spins or gathers
  // after each only burns that time.
  SetBusyWait(false);
}

CRTSPClientCommMdl::~CRTSPClientCommMdl() {
  m_watcher.Stop();
  StopWorkers();
  m_client.reset();
}

int32_t CRTSPClientCommMdl::InitServer(const char* host1, uint32_t port1, const char* host2, uint32_t port2,
                                       const char* host3, uint32_t port3, const char* host4, uint32_t port4) {
  orb::DScopedLock lock(m_lock);
  const char* hosts[kCandidates] = {host1, host2, host3, host4};
  const uint32_t ports[kCandidates] = {port1, port2, port3, port4};
  m_candidates.Set(hosts, ports, m_env->GetCmsHost());
  return 0;
}

int32_t CRTSPClientCommMdl::GetRanking(int32_t place) const {
  orb::DScopedLock lock(m_lock);
  return m_candidates.Ranking(place);
}

bool CRTSPClientCommMdl::IsSameServer(uint32_t port1, const char* host2, uint32_t port2, const char* host3,
                                      uint32_t port3, const char* host4, uint32_t port4) {
  orb::DScopedLock lock(m_lock);
  const char* hosts[kCandidates] = {nullptr, host2, host3, host4};
  const uint32_t ports[kCandidates] = {port1, port2, port3, port4};
  return m_candidates.IsSame(ports, hosts);
}

int32_t CRTSPClientCommMdl::BindRtpSession(CRTPCommUnit* unit) {
  orb::DScopedLock lock(m_lock);
  if (m_transport != kRtpInterleaved || unit == nullptr) return -1;
  auto* session = dynamic_cast<CRTPSessStdTcp*>(unit->GetRtpSession());
  CRTSPStdClient* client = m_interleavedClient;
  if (session == nullptr || client == nullptr) return -1;
  client->BindRtpSession(session);
  session->SetSender(&m_sender);
  m_sessionBound = true;
  // The connection may now be polled: the worker arms its watch.
  m_watcher.RequestCheck();
  return 0;
}

int32_t CRTSPClientCommMdl::UnbindRtpSession() {
  orb::DScopedLock lock(m_lock);
  CRTSPStdClient* client = m_interleavedClient;
  if (m_transport != kRtpInterleaved || client == nullptr) return -1;
  // The session stops sending through this connection too, so that talk
  // data never reaches a connection that may be gone.
  if (client->GetBoundSession() != nullptr) client->GetBoundSession()->SetSender(nullptr);
  client->BindRtpSession(nullptr);
  m_sessionBound = false;
  return 0;
}

int32_t CRTSPClientCommMdl::TryUnbindRtpSession() {
  CRTSPStdClient* client = m_interleavedClient;
  // A poll running on the worker stops handing frames on and ends soon, and
  // the checks after it leave the connection unread, so the lock comes free
  // within a frame's delivery unless a host callback blocks: the unbind
  // waits that long before it reports busy, so that a close is seldom
  // answered while frames still reach the session.
  if (client != nullptr) client->HoldDelivery();
  for (int32_t attempt = 0; !m_lock.TryEnter(); ++attempt) {
    if (attempt >= kUnbindYields + kUnbindSleeps) return kBusy;
    if (attempt < kUnbindYields) {
      platform::YieldThread();
    } else {
      platform::SleepMs(1);
    }
  }
  const int32_t result = UnbindRtpSession();
  m_lock.Leave();
  return result;
}

int32_t CRTSPClientCommMdl::Start() {
  QOVRAModule::Start();
  m_watcher.Start();
  return 0;
}

int32_t CRTSPClientCommMdl::Stop() {
  m_watcher.Stop();
  QOVRAModule::Stop();
  return 0;
}

bool CRTSPClientCommMdl::TryConnect(const char* host, uint32_t port) {
  ORB_DCHECK_ON_WORKER(this);
  if (port == 0 || host == nullptr || host[0] == '\0') return false;
  m_client->SetPollTimeout(kConnectTimeoutSec, 0);
  const int s = m_client->Connect(host, static_cast<int>(port));
  m_client->SetPollTimeout(0, 0);
  if (s < 0) return false;
  m_connected = true;
  if (host != m_currentHost) orb::DStrCopy(m_currentHost, host, kHostSize);
  m_currentPort = port;
  m_lastKeepAlive = NowSeconds();
  m_newConnection = true;
  return true;
}

bool CRTSPClientCommMdl::ConnectServer() {
  ORB_DCHECK_ON_WORKER(this);
  if (m_connected) return true;
  if (m_currentPort != 0) return TryConnect(m_currentHost, m_currentPort);
  bool reachable[kCandidates];
  m_candidates.Probe(reachable);
  for (int32_t i = 0; i < kCandidates; ++i) {
    if (!reachable[i] || !TryConnect(m_candidates.Host(i), m_candidates.Port(i))) continue;
    m_currentCandidate = static_cast<uint32_t>(i);
    return true;
  }
  return false;
}

int32_t CRTSPClientCommMdl::DealWithOneRequest(QOVRAMessage* msg) { return OnRequest(msg); }

int32_t CRTSPClientCommMdl::OnRequest(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(this);
  auto* rtst = msg->GetBodyAs<RtstMsg>();
  if (rtst == nullptr) return kReplyNotHandled;
  orb::DScopedLock lock(m_lock);
  const uint32_t cseq = static_cast<uint32_t>(m_env->NextRequestSeq());
  if (!ConnectServer()) return kReplyRtspUnreachable;
  const RtspRequestForm form = RequestFormOf(*rtst, m_currentCandidate, cseq, m_transport);
  auto* pdu = new CRTSPRequestPdu();
  pdu->AddRef();
  const int32_t built = BuildRtspRequest(form, pdu->GetRequest());
  int32_t result = 0;
  if (built == kRtspBuildUnknownOperation) {
    result = kReplyRtspOpUnknown;
  } else if (built != kRtspBuildOk || m_client->SendPdu(0, pdu) < 0) {
    // A value too long for its header is refused like a request that
    // cannot be sent, never cut.
    result = kReplyNotSent;
  } else {
    AddWaitingMsg(static_cast<int32_t>(cseq), msg);
  }
  pdu->Release();
  WatchConnection();
  return result;
}

int32_t CRTSPClientCommMdl::DealWithOneNotify(QOVRAMessage*) { return OnCheckNet(); }

int32_t CRTSPClientCommMdl::OnCheckNet() {
  ORB_DCHECK_ON_WORKER(this);
  m_watcher.TakeCheck();
  orb::DScopedLock lock(m_lock);
  if (m_connected && (m_transport != kRtpInterleaved || IsSessionTakingFrames())) {
    // The watch reports arrivals only: bytes left behind the share get a
    // check of their own.
    if (m_client->PollReady() == CRTSPBase::kPollAgain) m_watcher.RequestCheck();
    const int64_t now = NowSeconds();
    if (m_connected && now - m_lastKeepAlive >= m_keepAliveSeconds.load()) {
      m_lastKeepAlive = now;
      SendKeepAlive(m_client.get(), static_cast<uint32_t>(m_env->NextRequestSeq()), m_keepAliveSession.c_str());
    }
  }
  WatchConnection();
  return 0;
}

bool CRTSPClientCommMdl::IsSessionTakingFrames() const {
  if (!m_sessionBound) return false;
  return m_interleavedClient == nullptr || !m_interleavedClient->IsDeliveryHeld();
}

void CRTSPClientCommMdl::WatchConnection() {
  const int socket = m_client->GetSocket();
  if (!m_connected || socket < 0 || (m_transport == kRtpInterleaved && !IsSessionTakingFrames())) {
    m_watcher.Disarm(socket);
    return;
  }
  m_watcher.Arm(socket, m_client->HasQueuedSends(), m_lastKeepAlive + m_keepAliveSeconds.load(), m_newConnection);
  m_newConnection = false;
}

int32_t CRTSPClientCommMdl::TakeSetupSession(const HTTPResponse& response, RtstMsg* rtst) {
  RtspSessionHeader header;
  switch (ReadRtspSession(response.m_session, &header)) {
    case RtspSessionRead::kTooLong:
      // A cut id would name another session: refused before any PLAY.
      return kReplyRtspSessionTooLong;
    case RtspSessionRead::kEmpty:
      // Some servers leave the Session out of a SETUP answer; the session
      // goes on without one.
      rtst->m_session = "";
      break;
    case RtspSessionRead::kOk:
      rtst->m_session.Assign(header.id.data(), static_cast<int32_t>(header.id.size()));
      m_keepAliveSession = rtst->m_session;
      if (header.timeout > 0 && header.timeout < kShortSessionTimeout) {
        const int64_t half = header.timeout / 2 > 0 ? header.timeout / 2 : 1;
        if (half < m_keepAliveSeconds.load()) m_keepAliveSeconds.store(half);
      }
      break;
  }
  rtst->m_transport = response.m_transport;
  return 0;
}

int CRTSPClientCommMdl::OnResponse(int, int, CRTSPResponsePdu* pdu) {
  ORB_DCHECK_ON_WORKER(this);
  HTTPResponse* response = pdu != nullptr ? pdu->GetResponse() : nullptr;
  if (response == nullptr) return 0;
  uint32_t cseq = 0;
  orb::DRef<QOVRAMessage> parked;
  if (!ReadRtspCSeq(*response, &cseq) || PopWaitingMsg(static_cast<int32_t>(cseq), parked) != 0) return 0;
  auto* rtst = parked->GetBodyAs<RtstMsg>();
  if (rtst != nullptr) rtst->m_rtspModuleId = m_extraValue;
  int32_t answer = RtspAnswerCode(response->m_status);
  if (answer == 0 && rtst != nullptr && rtst->m_operation == kRtspSetup) answer = TakeSetupSession(*response, rtst);
  if (rtst != nullptr && rtst->m_operation == kRtspTeardown && m_keepAliveSession == rtst->m_session) {
    m_keepAliveSession = "";
  }
  QOVRAMessage::Response(parked.Get(), answer);
  return 0;
}

int CRTSPClientCommMdl::OnServerRequest(int, int, CRTSPRequestPdu* pdu) {
  ORB_DCHECK_ON_WORKER(this);
  HTTPRequest* request = pdu != nullptr ? pdu->GetRequest() : nullptr;
  if (request == nullptr) return -1;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdDataOver);
  auto* over = notice ? notice->GetBodyAs<DataOverMsg>() : nullptr;
  if (over == nullptr) return -1;
  over->m_sessionNumber = static_cast<int32_t>(std::strtol(request->m_session, nullptr, 10));
  QOVRAMessage::Post(notice.Get(), m_env->GetCallbackQueue(), nullptr, true);
  return 0;
}

int CRTSPClientCommMdl::OnDisconnect(int, int) {
  ORB_DCHECK_ON_WORKER(this);
  m_connected = false;
  // Nothing will answer what was sent on the lost connection: the roads get
  // an error now, so that they can clean up.
  AnswerWaitingMsgs(kReplyRtspUnreachable);
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdVideoRtspDisconnect);
  auto* lost = notice ? notice->GetBodyAs<VideoRtspDisconnectMsg>() : nullptr;
  if (lost == nullptr) return 0;
  lost->m_sessionId = m_extraValue;
  QOVRAMessage::Post(notice.Get(), m_env->GetTransitQueue(), nullptr, true);
  return 0;
}

}  // namespace Qovra
