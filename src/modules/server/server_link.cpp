#include "modules/server/server_link.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/d_field_text.h"
#include "base/d_logger.h"
#include "base/d_str.h"
#include "core/qovra_cmd_catalogue.h"
#include "netengine/d_net_address.h"
#include "platform/clock.h"

namespace Qovra {

ServerLink::ServerLink(ServerClientModule& module, const char* serverId, int32_t lostReply,
                       Hooks hooks)
    : ServerClientFamily(module), m_lostReply(lostReply), m_hooks(std::move(hooks)) {
  orb::DFieldCopy(m_serverId, serverId);
}

void ServerLink::OnServerChange(const SeverChangeNotifyMsg& change) {
  ORB_DCHECK_ON_WORKER(&m_module);
  char id[sizeof(m_serverId)] = {};
  orb::DFieldCopy(id, change.m_serverId);
  if (std::strcmp(id, m_serverId) != 0) {
    ORB_LOG_ERROR(m_module.LogName(), "%s server change for [%s], serving [%s]: ignored",
                  m_module.LogName(), id, m_serverId);
    return;
  }
  switch (change.m_changeType) {
    case kChangeAdd:
    case kChangeReplace:
      // A server added again, or changed: the old connection ends first, so
      // that no byte of it reaches the new one's parser.
      Drop();
      m_addrs = change.m_addrs;
      Attempt();
      break;
    case kChangeRemove:
      Drop();
      m_addrs.clear();
      m_module.StopReconnect();
      break;
    default:
      break;
  }
}

void ServerLink::ServeAddresses(const std::vector<ServerAddr>& addrs) {
  ORB_DCHECK_ON_WORKER(&m_module);
  const bool same = addrs.size() == m_addrs.size() &&
                    std::equal(addrs.begin(), addrs.end(), m_addrs.begin(),
                               [](const ServerAddr& a, const ServerAddr& b) {
                                 return a.m_port == b.m_port && std::strcmp(a.m_ip, b.m_ip) == 0;
                               });
  // The list already served, on a connection that is up or logging in.
  if (same && m_module.GetSid() >= 0 && (m_module.IsLoggedIn() || m_loginPending)) return;
  Drop();
  m_addrs = addrs;
  Attempt();
}

void ServerLink::OnReconnectTick() {
  ORB_DCHECK_ON_WORKER(&m_module);
  // A tick queued before the login answer killed the timer.
  if (m_module.IsLoggedIn()) {
    m_module.StopReconnect();
    return;
  }
  Attempt();
}

void ServerLink::Attempt() {
  ORB_DCHECK_ON_WORKER(&m_module);
  if (!Known()) return;
  EnsureReconnectTimer();
  // A login that is still under way is not sent twice; its answer or the
  // connection's end decides, unless the server has let it wait so long
  // that it will not answer: then a fresh connection logs in again.
  if (m_loginPending && m_module.GetSid() >= 0) {
    const int32_t waitedMs = platform::TickDiff(platform::TickCountMs(), m_loginSentMs);
    if (waitedMs < kLoginAnswerLimitMs) return;
    ORB_LOG_ERROR(m_module.LogName(), "%s login to [%s] unanswered for %d ms: connecting again",
                  m_module.LogName(), m_serverId, waitedMs);
  }
  m_loginPending = false;
  // Nothing that went out on the old connection will be answered.
  const int32_t old = m_module.GetSid();
  m_module.CloseConnection();
  if (old >= 0) m_module.AnswerWaitingMsgsOf(m_lostReply, old);
  if (!ConnectServer()) return;
  if (m_hooks.sendLogin && m_hooks.sendLogin() == 0) {
    m_loginPending = true;
    m_loginSentMs = platform::TickCountMs();
    return;
  }
  ORB_LOG_ERROR(m_module.LogName(), "%s login to [%s] not sent", m_module.LogName(), m_serverId);
  m_module.CloseConnection();
}

bool ServerLink::ConnectServer() {
  ORB_DCHECK_ON_WORKER(&m_module);
  std::vector<orb::DNetTestAddr> probes(m_addrs.size());
  for (size_t i = 0; i < m_addrs.size(); ++i) {
    orb::DFieldCopy(probes[i].host, m_addrs[i].m_ip);
    probes[i].port = m_addrs[i].m_port;
    probes[i].reachable = 0;
  }
  // Blocks the worker for up to 3 s.
  orb::DNetTestConnect(probes.data(), static_cast<int32_t>(probes.size()));
  for (const orb::DNetTestAddr& probe : probes) {
    if (probe.reachable == 0) continue;
    if (m_module.Connect(probe.host, probe.port) == 0) {
      m_module.SetServer(probe.host, probe.port);
      return true;
    }
  }
  ORB_LOG_INFO(m_module.LogName(), "%s no address of [%s] reachable", m_module.LogName(),
               m_serverId);
  return false;
}

void ServerLink::OnLoggedIn(uint32_t sessionNumber) { LoggedIn(sessionNumber, false, 0); }

void ServerLink::OnLoggedIn(uint32_t sessionNumber, int32_t heartbeatMs) {
  LoggedIn(sessionNumber, true, heartbeatMs);
}

void ServerLink::LoggedIn(uint32_t sessionNumber, bool rearm, int32_t heartbeatMs) {
  ORB_DCHECK_ON_WORKER(&m_module);
  m_loginPending = false;
  m_module.SetSessionIds(m_module.GetSessionId(), sessionNumber);
  m_module.SetLoginTime(platform::UnixTimeMs() / 1000);
  m_module.StopReconnect();
  // Once set, the heartbeat runs until the module stops; a registration
  // that failed is tried again with the next login.
  if (rearm) {
    if (heartbeatMs <= 0) {
      m_module.StopHeartbeat();
    } else if (!m_module.StartHeartbeat(heartbeatMs)) {
      ORB_LOG_ERROR(m_module.LogName(), "%s cannot start the heartbeat timer", m_module.LogName());
    }
  } else if (m_module.GetHeartbeatTimerId() == 0 && !m_module.StartHeartbeat(m_heartbeatMs)) {
    ORB_LOG_ERROR(m_module.LogName(), "%s cannot start the heartbeat timer", m_module.LogName());
  }
  // Last, so that whoever sees the session logged in finds it complete.
  m_module.SetLoggedIn(true);
  if (m_hooks.announce) m_hooks.announce(true);
}

void ServerLink::OnLoginRefused() {
  ORB_DCHECK_ON_WORKER(&m_module);
  m_loginPending = false;
  // A fresh connection and login with the next tick.
  m_module.CloseConnection();
  EnsureReconnectTimer();
}

void ServerLink::OnConnectionLost(int32_t sid) {
  ORB_DCHECK_ON_WORKER(&m_module);
  // Nothing sent on that connection will be answered.
  m_module.AnswerWaitingMsgsOf(m_lostReply, sid);
  m_loginPending = false;
  m_module.SetLoggedIn(false);
  if (Known()) EnsureReconnectTimer();
  if (m_hooks.announce) m_hooks.announce(false);
}

void ServerLink::EnsureReconnectTimer() {
  ORB_DCHECK_ON_WORKER(&m_module);
  if (m_module.GetReconnectTimerId() != 0) return;
  // A refused registration leaves the id 0, so the next loss or attempt
  // tries again.
  if (!m_module.StartReconnect(m_reconnectMs)) {
    ORB_LOG_ERROR(m_module.LogName(), "%s cannot start the reconnect timer", m_module.LogName());
  }
}

void ServerLink::Drop() {
  ORB_DCHECK_ON_WORKER(&m_module);
  const bool hadSession = m_module.GetSid() >= 0 || m_module.IsLoggedIn();
  m_loginPending = false;
  m_module.CloseConnection();
  m_module.AnswerAllParked(m_lostReply);
  m_module.SetLoggedIn(false);
  if (hadSession && m_hooks.announce) m_hooks.announce(false);
}

ServerLinkModule::ServerLinkModule(const Shape& shape, QOVRAModuleEnv* env, const char* serverId,
                                   int32_t lostReply, uint32_t userId)
    : ServerClientModule(shape, env),
      m_link(*this, serverId, lostReply,
             {[this] { return SendLogin(); }, [this](bool on) { Announce(on); }}) {
  SetSessionIds(userId, 0);
}

int32_t ServerLinkModule::DealWithOneNotify(QOVRAMessage* msg) {
  if (msg != nullptr && msg->GetBody() != nullptr &&
      msg->GetBody()->m_cmdId == kCmdSeverChangeNotify) {
    if (auto* change = msg->GetBodyAs<SeverChangeNotifyMsg>()) m_link.OnServerChange(*change);
    return 0;
  }
  return ServerClientModule::DealWithOneNotify(msg);
}

}  // namespace Qovra
