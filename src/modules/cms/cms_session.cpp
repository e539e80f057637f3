#include "modules/cms/cms_session.h"

#include <algorithm>

#include "base/d_logger.h"
#include "base/d_ref_obj.h"
#include "base/d_wipe.h"
#include "core/general_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "netengine/d_net_engine.h"
#include "platform/clock.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_logout.h"
#include "protocol/messages/client/cfl_secret.h"

namespace Qovra {

namespace {

int64_t NowSeconds() { return platform::UnixTimeMs() / 1000; }

}  // namespace

int32_t CmsSession::HeartbeatPeriodMs(uint32_t expires) {
  if (expires == 0) return 0;
  const int64_t period = static_cast<int64_t>(expires) * 2000 / 3;
  return static_cast<int32_t>(std::clamp(period, kMinHeartbeatMs, kMaxHeartbeatMs));
}

int32_t CmsSession::HandleLogin(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(&m_module);
  auto* body = msg->GetBodyAs<LoginMsg>();
  if (body == nullptr) return kReplyNoBody;
  if (m_module.IsLoggedIn()) return kReplyAlreadyLoggedIn;
  // The form carries the credentials as they stand: a separator in them
  // would let the host rewrite the request.
  if (!CFLCredentialFits(body->m_userName) || !CFLCredentialFits(body->m_password)) {
    return ServerSession::kSendEncodeFailed;
  }
  // A login always opens a fresh connection, with an empty waiting table.
  if (m_module.GetSid() >= 0) m_module.CloseConnection();
  m_module.AnswerAllParked(kReplyCmsConnectFailed);
  QOVRAModuleEnv* env = m_module.Env();
  if (env == nullptr) return kReplyCmsConnectFailed;
  if (m_module.GetEngine() == nullptr) m_module.SetEngine(env->GetNetEngine());
  if (m_module.Connect(body->m_serverIp, body->m_port) < 0) return kReplyCmsConnectFailed;

  m_module.SetServer(body->m_serverIp, body->m_port);
  WipeCredentials();
  {
    orb::DScopedLock lock(m_userNameLock);
    m_userName = body->m_userName;
  }
  m_password = body->m_password;
  m_module.SetSessionIds(0, 0);

  const int32_t seq = m_module.NextSeq();
  const orb::DRef<CFLCULoginRequest> request = orb::DMakeRef<CFLCULoginRequest>();
  if (!request) return ServerSession::kSendFailed;
  m_module.AddressRequest(request.Get(), seq);
  orb::DFieldCopy(request->m_username, body->m_userName);
  orb::DFieldCopy(request->m_password, body->m_password);
  const int32_t sent = m_module.SendAndPark(request.Get(), seq, msg, nullptr, 0);
  // The password is in the request's fields and encoded text.
  orb::DWipe(request->m_password);
  CFLWipeText(request->Http());
  if (sent != 0) {
    // No login waits on this connection, and nothing else would end it.
    m_module.CloseConnection();
    // A connection that failed at once refuses the bytes: the server cannot
    // be reached.
    return sent == ServerSession::kSendFailed ? kReplyCmsConnectFailed : sent;
  }
  return 0;
}

void CmsSession::OnLoginAnswer(QOVRAMessage* waiting,
                               const ServerClientModule::ServerMessage& answer) {
  ORB_DCHECK_ON_WORKER(&m_module);
  auto* login = CFLMessageCast<CFLCULoginResponse>(answer.message);
  auto* body = waiting->GetBodyAs<LoginMsg>();
  if (login == nullptr || body == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  m_module.SetSessionIds(login->m_id, answer.message->m_session);
  m_module.SetLoginTime(NowSeconds());
  m_module.SetLoggedIn(true);
  m_userId.store(login->m_id, std::memory_order_release);
  body->m_userId = static_cast<int32_t>(login->m_id);

  int32_t localPort = 0;
  int32_t peerPort = 0;
  char peer[46] = {};
  m_localAddr[0] = '\0';
  if (m_module.GetEngine() != nullptr) {
    m_module.GetEngine()->GetSocketAddress(m_module.GetSid(), m_localAddr, sizeof(m_localAddr),
                                           &localPort, peer, sizeof(peer), &peerPort);
  }
  m_module.StopHeartbeat();
  const int32_t period = HeartbeatPeriodMs(login->m_expires);
  if (period > 0) m_module.StartHeartbeat(period);

  if (m_module.GetReconnectTimerId() > 0) {
    // An automatic re-login: the host hears of it, and what the lost
    // connection stopped runs again.
    m_module.StopReconnect();
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdLogin);
    if (auto* status = notice ? notice->GetBodyAs<LoginMsg>() : nullptr) {
      status->m_userId = static_cast<int32_t>(login->m_id);
      orb::DFieldCopy(status->m_serverIp, m_module.ServerAddr().c_str());
      status->m_port = m_module.ServerPort();
      orb::DFieldCopy(status->m_userName, UserName().c_str());
      QOVRAMessage::Post(notice.Get(), m_module.ModuleOf(kModuleCallback), nullptr, false);
    }
  }
  // A logout or a lost connection stopped them; the server lists asked
  // next rebuild the server modules for this user.
  StartDependentModules();
  // Last, so that the host finds the session complete.
  QOVRAMessage::Response(waiting, kReplyOk);
}

int32_t CmsSession::HandleLogout(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(&m_module);
  if (!m_module.IsLoggedIn()) {
    if (m_module.GetReconnectTimerId() > 0) {
      // Logging out while the connection is being regained ends the cycle,
      // including the attempt in flight.
      m_module.StopReconnect();
      m_module.CloseConnection();
      m_module.AnswerAllParked(kReplyCmsConnectFailed);
      WipeCredentials();
      m_userId.store(0, std::memory_order_release);
    }
    return kReplyNotLoggedIn;
  }
  if (m_module.Env() == nullptr) return ServerSession::kSendFailed;
  // Nothing the user who leaves still waits for is answered any more once
  // the session ends, and no heartbeat watches the connection after it: the
  // waits end here rather than at their time-outs (or never, for -1).
  m_module.AnswerAllParked(kReplyCmsConnectFailed);
  const uint32_t id = m_module.GetSessionId();
  const int32_t sent = m_module.SendRequest<CFLCULogoutRequest>(
      msg, [id](CFLCULogoutRequest& request) { request.m_id = id; });
  if (sent != 0) return sent;
  // From now on a lost connection is no reason to log in again.
  m_module.SetLoggedIn(false);
  m_module.StopHeartbeat();
  WipeCredentials();
  m_userId.store(0, std::memory_order_release);
  // No request may run on under the sessions of a user who left.
  StopDependentModules();
  return 0;
}

void CmsSession::OnConnectionLost(int32_t sid) {
  ORB_DCHECK_ON_WORKER(&m_module);
  // Nothing sent on this connection will be answered.
  m_module.AnswerWaitingMsgsOf(kReplyCmsConnectFailed, sid);
  if (!m_module.IsLoggedIn()) return;

  m_module.SetLoggedIn(false);
  m_module.StopHeartbeat();
  if (!m_shuttingDown.load() && m_module.GetReconnectTimerId() <= 0) {
    if (!m_module.StartReconnect(kReconnectPeriodMs)) {
      // The id stays 0, so that logout and login do not take the cycle for
      // running.
      ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl cannot start the re-login timer, no re-login");
    }
  }
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdCmsClose);
  if (notice) QOVRAMessage::Post(notice.Get(), m_module.ModuleOf(kModuleCallback), nullptr, false);
  StopDependentModules();
}

void CmsSession::OnReconnectTick() {
  ORB_DCHECK_ON_WORKER(&m_module);
  // A tick queued before the timer was killed (a login that succeeded, a
  // logout) must not log in again.
  if (m_module.GetReconnectTimerId() <= 0 || m_module.IsLoggedIn() || m_shuttingDown.load()) {
    return;
  }
  orb::DRef<QOVRAMessage> login = QOVRAMessage::Create(kCmdLogin);
  auto* body = login ? login->GetBodyAs<LoginMsg>() : nullptr;
  if (body == nullptr) return;
  orb::DFieldCopy(body->m_serverIp, m_module.ServerAddr().c_str());
  body->m_port = m_module.ServerPort();
  orb::DFieldCopy(body->m_userName, UserName().c_str());
  orb::DFieldCopy(body->m_password, m_password.c_str());
  body->m_kind = kMsgKindRequest;
  // The module's own request: no reply route, so its answer goes nowhere.
  HandleLogin(login.Get());
  orb::DWipe(body->m_password);
}

void CmsSession::WipeCredentials() { orb::DWipe(m_password); }

orb::DStr CmsSession::UserName() const {
  orb::DScopedLock lock(m_userNameLock);
  return m_userName;
}

void CmsSession::BeginShutdown() {
  orb::DScopedLock lock(m_dependentLock);
  m_shuttingDown.store(true, std::memory_order_release);
}

void CmsSession::StopDependentModules() {
  ORB_DCHECK_ON_WORKER(&m_module);
  // During tear-down the entity stops them itself; two stops of one queue
  // must not race.
  orb::DScopedLock lock(m_dependentLock);
  if (m_shuttingDown.load()) return;
  if (QOVRAModule* pcs = m_module.ModuleOf(kModulePcs)) pcs->Stop();
  if (QOVRAModule* serverMgr = m_module.ModuleOf(kModuleServerMgr)) serverMgr->Stop();
}

void CmsSession::StartDependentModules() {
  ORB_DCHECK_ON_WORKER(&m_module);
  // During tear-down the entity stops these before this module.
  orb::DScopedLock lock(m_dependentLock);
  if (m_shuttingDown.load()) return;
  // A running module keeps its worker, and its worker's name.
  if (QOVRAModule* pcs = m_module.ModuleOf(kModulePcs); pcs != nullptr && !pcs->IsRunning()) {
    pcs->SetThreadName("pcsClient");
    pcs->Start();
  }
  if (QOVRAModule* serverMgr = m_module.ModuleOf(kModuleServerMgr);
      serverMgr != nullptr && !serverMgr->IsRunning()) {
    serverMgr->SetThreadName("serverMgr");
    serverMgr->Start();
  }
}

}  // namespace Qovra
