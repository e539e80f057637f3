#include "modules/cms_client_mdl.h"

#include <algorithm>
#include <new>

#include "base/d_logger.h"
#include "base/d_timer_mgr.h"
#include "core/general_msgs.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "netengine/d_net_engine.h"
#include "platform/clock.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_ref.h"
#include "protocol/messages/client/cfl_cu_cancel_grant.h"
#include "protocol/messages/client/cfl_cu_device_grant.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "base/d_wipe.h"
#include "protocol/messages/client/cfl_secret.h"

namespace Qovra {

namespace {

// Operations of the requests and answers handled here.
constexpr uint32_t kOpLogin = CFLCULoginRequest::kOperation;
constexpr uint32_t kOpLogout = CFLCULogoutRequest::kOperation;
constexpr uint32_t kOpHeartbeat = CFLCUHeartBeatRequest::kOperation;
constexpr uint32_t kOpDeviceGrant = CFLCUDeviceGrantRequest::kOperation;
constexpr uint32_t kOpCancelGrant = CFLCUCancelGrantRequest::kOperation;

// What the session answers for a request it cannot encode is the core's
// code for it.
static_assert(ServerSession::kSendEncodeFailed == kReplyNotEncodable, "one code, one meaning");

bool IsSuccessStatus(int32_t status) { return status >= 200 && status <= 299; }

// A status line carries three digits; anything else (the parser saturates
// an overlong number) is no status and would overflow the reply code.
bool IsStatusCode(int32_t status) { return status >= 100 && status <= 999; }

int64_t NowSeconds() { return platform::UnixTimeMs() / 1000; }

}  // namespace

CMSClientMdl::CMSClientMdl(QOVRAEntityImpl* entity, std::unique_ptr<CMSClientEnv> env)
    : QOVRAModule(kModuleCms, entity),
      m_env(std::move(env)) {
  // The session's references count on this module.
  ServerSession::SetOwner(static_cast<orb::DMessageQueue*>(this));
}

CMSClientMdl::~CMSClientMdl() {
  Stop();
  DetachHandler();
  WipeCredentials();
  ORB_LOG_INFO(kLogModule, "CMSClientMdl::~CMSClientMdl");
}

int32_t CMSClientMdl::Start() {
  if (m_env && GetEngine() == nullptr) SetEngine(m_env->GetNetEngine());
  m_shuttingDown.store(false, std::memory_order_release);
  return QOVRAModule::Start();
}

int32_t CMSClientMdl::Stop() {
  BeginShutdown();
  // The worker first: once it is joined nothing re-arms a timer or opens a
  // socket behind our back.
  const int32_t result = orb::DMessageQueue::Stop();
  if (result != kOk) return result;
  KillHeartbeatTimer();
  KillReconnectTimer();
  CloseSocket();
  AnswerAllParked(kReplyNotHandled);
  ORB_LOG_INFO(kLogModule, "CMSClientMdl::Stop");
  return 0;
}

int32_t CMSClientMdl::HeartbeatPeriodMs(uint32_t expires) {
  if (expires == 0) return 0;
  const int64_t period = static_cast<int64_t>(expires) * 2000 / 3;
  return static_cast<int32_t>(std::clamp(period, kMinHeartbeatMs, kMaxHeartbeatMs));
}

// ---------------------------------------------------------------- dispatch

int32_t CMSClientMdl::DealWithOneRequest(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  switch (msg->GetBody()->m_cmdId) {
    case kCmdLogin:
      return HandleLogin(msg);
    case kCmdLogout:
      return HandleLogout(msg);
    case kCmdGetGroup:
      return HandleGetGroup(msg);
    case kCmdOrgChange:
      return HandleOrgChange(msg);
    case kCmdGetOwnerFile:
      return HandleGetOwnerFile(msg);
    case kCmdGetConfigInfo:
      return HandleGetConfigInfo(msg);
    case kCmdAskForAreaRights:
      return HandleAskForAreaRights(msg);
    default:
      return kReplyNotHandled;
  }
}

int32_t CMSClientMdl::DealWithOneResponse(QOVRAMessage* msg) {
  // Only the answers of the module's own re-login requests come back here.
  return msg == nullptr ? -1 : 0;
}

int32_t CMSClientMdl::DealWithOneNotify(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return -1;
  QOVRACBMessage* body = msg->GetBody();
  switch (body->m_cmdId) {
    case kCmdNetPdu: {
      const auto* pdu = dynamic_cast<NetPduMsg*>(body);
      // Bytes of a socket we have left must not run into the current stream.
      if (pdu != nullptr && m_parser && body->m_seq == GetSid()) {
        m_parser->InputData(pdu->GetData(), pdu->GetLength());
      }
      break;
    }
    case kCmdCheckHB:
      SendHeartBeatNow();
      break;
    case kCmdReconServer:
      OnReconnectTick();
      break;
    case kCmdCmsClose:
      OnConnectionClosed(body->m_seq);
      break;
    default:
      break;
  }
  return 0;
}

void CMSClientMdl::OnPdu(int32_t, int32_t, CFLMessage* message) { onMessage(message, nullptr, 0); }

void CMSClientMdl::OnLargePdu(int32_t, int32_t, CFLMessage* message, const char* body,
                              int32_t length) {
  onMessage(message, body, length);
}

void CMSClientMdl::OnRefusedPdu(int32_t, int32_t, CFLMessage* framing) {
  onMessage(framing, nullptr, 0, false);
}

void CMSClientMdl::onError(int32_t, int32_t, int32_t code) {
  if (code != ICmdListener::kErrorStreamBroken) return;
  // The framing cannot be trusted any more: end the connection; its loss is
  // handled as any other.
  ORB_LOG_ERROR(kLogModule, "CMSClientMdl stream broken, closing sid %d", GetSid());
  BreakConnection();
}

void CMSClientMdl::OnRecvData(int32_t sid, const char* data, int32_t len) {
  PostReceivedBytes(this, sid, data, len);
}

void CMSClientMdl::DealWithNetClose(int32_t sid, int32_t) {
  // A socket closed before a reconnect reports its end with an old id.
  if (sid != GetSid()) return;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdCmsClose);
  if (!notice || notice->GetBody() == nullptr) return;
  // The worker compares again: a new login may have replaced the socket by
  // the time the notice is handled.
  notice->GetBody()->m_seq = sid;
  QOVRAMessage::Post(notice.Get(), this, nullptr, false);
}

int32_t CMSClientMdl::onMessage(CFLMessage* message, const char* body, int32_t length,
                                bool decoded) {
  if (message == nullptr) return -1;
  if (message->GetMsgType() != CFLMessage::kMsgTypeResponse) {
    // A request of the server that cannot be read asks nothing of us.
    return decoded ? OnServerRequest(message, body, length) : 0;
  }
  const uint32_t operation = message->m_operation;
  if (operation == kOpHeartbeat || operation == kOpDeviceGrant || operation == kOpCancelGrant) {
    return 0;
  }
  orb::DRef<QOVRAMessage> waiting;
  const int32_t seq = static_cast<int32_t>(message->m_sequence);
  const int32_t taken = TakeParked(seq, operation, waiting);
  if (taken != 0) {
    if (taken == -2) {
      ORB_LOG_ERROR(kLogModule, "CMSClientMdl answer seq %d of operation %u fits no request", seq,
                    operation);
    }
    return -1;
  }
  auto* response = CFLMessageCast<CFLMessageResponse>(message);
  const int32_t status = response != nullptr ? response->Http().m_status : 0;
  if (!IsSuccessStatus(status) || !decoded) {
    int32_t result = kReplyBadBody;
    if (!IsSuccessStatus(status)) {
      ORB_LOG_ERROR(kLogModule, "CMSClientMdl::onMessage error nResult[%d] at operation[%u]",
                    status, operation);
      if (IsStatusCode(status)) result = kReplyCmsStatusBase + status;
    } else {
      ORB_LOG_ERROR(kLogModule, "CMSClientMdl answer seq %d of operation %u cannot be read", seq,
                    operation);
    }
    QOVRAMessage::Response(waiting.Get(), result);
    if (operation == kOpGetDevTree || operation == kOpGetOrgTree ||
        operation == kOpGetDevTreeEx) {
      OnLoadPartDone(waiting.Get());
    }
    return 0;
  }
  switch (operation) {
    case kOpLogin:
      OnLoginResponse(waiting.Get(), message);
      break;
    case kOpGetDevTree:
    case kOpGetOrgTree:
    case kOpGetDevTreeEx:
      if (body == nullptr) {
        body = reinterpret_cast<const char*>(message->Http().m_body);
        length = message->Http().m_bodyLength;
      }
      OnGetTreeResponse(waiting.Get(), operation, body, length);
      break;
    case kOpLoadData:
      if (body == nullptr) {
        body = reinterpret_cast<const char*>(message->Http().m_body);
        length = message->Http().m_bodyLength;
      }
      OnLoadDataResponse(waiting.Get(), body, length);
      break;
    case kOpGetEmapInfo:
      OnEmapInfoResponse(waiting.Get(), message);
      break;
    default:
      QOVRAMessage::Response(waiting.Get(), kReplyOk);
      break;
  }
  return 0;
}

// ---------------------------------------------------------- waiting table

void CMSClientMdl::Park(int32_t seq, uint32_t operation, QOVRAMessage* msg) {
  AddWaitingMsg(seq, msg);
  m_parkedOps[seq] = operation;
}

int32_t CMSClientMdl::TakeParked(int32_t seq, uint32_t operation, orb::DRef<QOVRAMessage>& out) {
  const auto it = m_parkedOps.find(seq);
  if (it == m_parkedOps.end()) return -1;
  // An answer of another operation under this sequence would be copied into
  // a body of the wrong kind: it is dropped, and the request keeps waiting
  // for its own answer.
  if (it->second != operation) return -2;
  m_parkedOps.erase(it);
  return PopWaitingMsg(seq, out);
}

void CMSClientMdl::AnswerAllParked(int32_t result) {
  m_parkedOps.clear();
  AnswerWaitingMsgs(result);
  m_loginSeq = 0;
}

// ------------------------------------------------------------------ timers

int32_t CMSClientMdl::StartTimer(int32_t periodMs) {
  orb::DTimerMgr* timers = m_env ? m_env->GetTimerMgr() : nullptr;
  if (timers == nullptr) return -1;
  const int32_t id = timers->RegisterHandler(static_cast<orb::DTimerHandler*>(this));
  if (id < 0) return -1;
  if (timers->SetTimer(id, periodMs) != 0) {
    timers->KillTimer(id);
    return -1;
  }
  return id;
}

void CMSClientMdl::KillHeartbeatTimer() {
  const int32_t id = m_heartbeatTimerId.exchange(0);
  orb::DTimerMgr* timers = m_env ? m_env->GetTimerMgr() : nullptr;
  if (id > 0 && timers != nullptr) timers->KillTimer(id);
}

void CMSClientMdl::KillReconnectTimer() {
  const int32_t id = m_reconnectTimerId.exchange(0);
  orb::DTimerMgr* timers = m_env ? m_env->GetTimerMgr() : nullptr;
  if (id > 0 && timers != nullptr) timers->KillTimer(id);
}

int32_t CMSClientMdl::OnTimer(int32_t id) {
  if (id <= 0) return 0;
  int32_t cmd = 0;
  if (id == m_heartbeatTimerId.load()) {
    if (!IsLoggedIn()) return 0;
    cmd = kCmdCheckHB;
  } else if (id == m_reconnectTimerId.load()) {
    cmd = kCmdReconServer;
  } else {
    return 0;
  }
  // The worker does the work: the kept address and credentials are its own.
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(cmd);
  if (notice) QOVRAMessage::Post(notice.Get(), this, nullptr, false);
  return 0;
}

void CMSClientMdl::SendHeartBeatNow() {
  if (!IsLoggedIn() || !m_env) return;
  SendHeartBeat(m_env->NextRequestSeq());
}

void CMSClientMdl::OnReconnectTick() {
  // A tick queued before the timer was killed (a login that succeeded, a
  // logout) must not log in again.
  if (m_reconnectTimerId.load() <= 0 || IsLoggedIn() || m_shuttingDown.load()) return;
  orb::DRef<QOVRAMessage> login = QOVRAMessage::Create(kCmdLogin);
  auto* body = login ? login->GetBodyAs<LoginMsg>() : nullptr;
  if (body == nullptr) return;
  CopyText(body->m_serverIp, m_serverAddr.c_str());
  body->m_port = m_port;
  CopyText(body->m_userName, m_userName.c_str());
  CopyText(body->m_password, m_password.c_str());
  body->m_kind = kMsgKindRequest;
  // The module's own request: no reply route, so its answer goes nowhere.
  HandleLogin(login.Get());
  orb::DWipe(body->m_password);
}

// ------------------------------------------------------------------ login

void CMSClientMdl::AddressRequest(CFLMessageRequest* request, int32_t seq) const {
  orb::DStrCopy(request->m_host, m_serverAddr.c_str(), static_cast<int32_t>(sizeof(request->m_host)));
  request->m_port = static_cast<uint32_t>(m_port);
  request->m_sequence = static_cast<uint32_t>(seq);
}

int32_t CMSClientMdl::HandleLogin(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<LoginMsg>();
  if (body == nullptr) return kReplyNoBody;
  if (IsLoggedIn()) return kReplyAlreadyLoggedIn;
  // The form carries the credentials as they stand: a separator in them
  // would let the host rewrite the request.
  if (!CFLCredentialFits(body->m_userName) || !CFLCredentialFits(body->m_password)) {
    return ServerSession::kSendEncodeFailed;
  }
  // A login always opens a fresh connection, with an empty waiting table.
  if (GetSid() >= 0) CloseSocket();
  AnswerAllParked(kReplyCmsConnectFailed);
  if (!m_env) return kReplyCmsConnectFailed;
  if (GetEngine() == nullptr) SetEngine(m_env->GetNetEngine());
  if (Connect(body->m_serverIp, body->m_port) < 0) return kReplyCmsConnectFailed;

  m_serverAddr = body->m_serverIp;
  m_port = body->m_port;
  WipeCredentials();
  m_userName = body->m_userName;
  m_password = body->m_password;
  m_id = 0;
  m_session = 0;

  const int32_t seq = m_env->NextRequestSeq();
  auto* request = new (std::nothrow) CFLCULoginRequest();
  if (request == nullptr) return ServerSession::kSendFailed;
  CFLRef<CFLMessage> hold(request);
  AddressRequest(request, seq);
  CopyText(request->m_username, body->m_userName);
  CopyText(request->m_password, body->m_password);
  const int32_t sent = SendPdu(request);
  // The password is in the request's fields and encoded text.
  orb::DWipe(request->m_password);
  CFLWipeText(request->Http());
  if (sent != 0) {
    // No login waits on this connection, and nothing else would end it.
    CloseSocket();
    // A connection that failed at once refuses the bytes: the server cannot
    // be reached.
    return sent == ServerSession::kSendFailed ? kReplyCmsConnectFailed : sent;
  }
  m_loginSeq = seq;
  Park(seq, kOpLogin, msg);
  return 0;
}

void CMSClientMdl::OnLoginResponse(QOVRAMessage* waiting, CFLMessage* response) {
  auto* login = CFLMessageCast<CFLCULoginResponse>(response);
  auto* body = waiting->GetBodyAs<LoginMsg>();
  if (login == nullptr || body == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  m_loginSeq = 0;
  m_id = login->m_id;
  m_session = response->m_session;
  m_loginTime = NowSeconds();
  m_loggedIn.store(true, std::memory_order_release);
  body->m_userId = static_cast<int32_t>(login->m_id);

  int32_t localPort = 0;
  int32_t peerPort = 0;
  char peer[46] = {};
  m_localAddr[0] = '\0';
  if (GetEngine() != nullptr) {
    GetEngine()->GetSocketAddress(GetSid(), m_localAddr, sizeof(m_localAddr), &localPort, peer,
                                  sizeof(peer), &peerPort);
  }
  KillHeartbeatTimer();
  const int32_t period = HeartbeatPeriodMs(login->m_expires);
  if (period > 0) m_heartbeatTimerId.store(StartTimer(period));

  if (m_reconnectTimerId.load() > 0) {
    // An automatic re-login: the host hears of it, and what the lost
    // connection stopped runs again.
    KillReconnectTimer();
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdLogin);
    if (auto* status = notice ? notice->GetBodyAs<LoginMsg>() : nullptr) {
      status->m_userId = static_cast<int32_t>(m_id);
      CopyText(status->m_serverIp, m_serverAddr.c_str());
      status->m_port = m_port;
      CopyText(status->m_userName, m_userName.c_str());
      QOVRAMessage::Post(notice.Get(), ModuleOf(kModuleCallback), nullptr, false);
    }
    StartDependentModules();
  }
  // Last, so that the host finds the session complete.
  QOVRAMessage::Response(waiting, kReplyOk);
}

int32_t CMSClientMdl::HandleLogout(QOVRAMessage* msg) {
  if (!IsLoggedIn()) {
    if (m_reconnectTimerId.load() > 0) {
      // Logging out while the connection is being regained ends the cycle,
      // including the attempt in flight.
      KillReconnectTimer();
      CloseSocket();
      AnswerAllParked(kReplyCmsConnectFailed);
      WipeCredentials();
    }
    return kReplyNotLoggedIn;
  }
  if (!m_env) return ServerSession::kSendFailed;
  const int32_t seq = m_env->NextRequestSeq();
  auto* request = new (std::nothrow) CFLCULogoutRequest();
  if (request == nullptr) return ServerSession::kSendFailed;
  AddressRequest(request, seq);
  request->m_id = m_id;
  const int32_t sent = SendPdu(request);
  if (sent != 0) return sent;
  // From now on a lost connection is no reason to log in again.
  m_loggedIn.store(false, std::memory_order_release);
  KillHeartbeatTimer();
  WipeCredentials();
  Park(seq, kOpLogout, msg);
  return 0;
}

void CMSClientMdl::OnConnectionClosed(int32_t sid) {
  if (sid < 0 || sid != GetSid()) return;
  // The engine has released the id: it is forgotten, never closed again.
  ForgetSocket();
  // Nothing sent on this connection will be answered.
  AnswerAllParked(kReplyCmsConnectFailed);
  if (!IsLoggedIn()) return;

  m_loggedIn.store(false, std::memory_order_release);
  KillHeartbeatTimer();
  if (!m_shuttingDown.load() && m_reconnectTimerId.load() <= 0) {
    const int32_t id = StartTimer(kReconnectPeriodMs);
    if (id > 0) {
      m_reconnectTimerId.store(id);
    } else {
      // The id stays 0, so that logout and login do not take the cycle for
      // running.
      ORB_LOG_ERROR(kLogModule, "CMSClientMdl cannot start the re-login timer, no re-login");
    }
  }
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdCmsClose);
  if (notice) QOVRAMessage::Post(notice.Get(), ModuleOf(kModuleCallback), nullptr, false);
  StopDependentModules();
}

void CMSClientMdl::WipeCredentials() { orb::DWipe(m_password); }

// ------------------------------------------------------------ other modules

QOVRAModule* CMSClientMdl::ModuleOf(int32_t moduleType) const {
  return m_env ? m_env->GetModule(moduleType) : nullptr;
}

void CMSClientMdl::BeginShutdown() {
  orb::DScopedLock lock(m_dependentLock);
  m_shuttingDown.store(true, std::memory_order_release);
}

void CMSClientMdl::StopDependentModules() {
  // During tear-down the entity stops them itself; two stops of one queue
  // must not race.
  orb::DScopedLock lock(m_dependentLock);
  if (m_shuttingDown.load()) return;
  if (QOVRAModule* pcs = ModuleOf(kModulePcs)) pcs->Stop();
  if (QOVRAModule* serverMgr = ModuleOf(kModuleServerMgr)) serverMgr->Stop();
}

void CMSClientMdl::StartDependentModules() {
  // During tear-down the entity stops these before this module.
  orb::DScopedLock lock(m_dependentLock);
  if (m_shuttingDown.load()) return;
  if (QOVRAModule* pcs = ModuleOf(kModulePcs)) {
    pcs->SetThreadName("pcsClient");
    pcs->Start();
  }
  if (QOVRAModule* serverMgr = ModuleOf(kModuleServerMgr)) {
    serverMgr->SetThreadName("serverMgr");
    serverMgr->Start();
  }
}

}  // namespace Qovra
