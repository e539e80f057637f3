#include "modules/cms/cms_server_lists.h"

#include <cstring>

#include "base/d_logger.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module_capabilities.h"
#include "protocol/messages/client/cfl_cu_get_dev_dms.h"
#include "protocol/messages/client/cfl_cu_get_server_list.h"
#include "protocol/messages/extended/cfl_cu_query_ftp_config.h"

namespace Qovra {

namespace {

// The picture servers' list goes to their client; every other list to the
// server manager.
constexpr int32_t kServerTypePcs = 12;

// An address of the answer as the platform's servers are reached, or false
// when it does not fit: a host cut to its field would name another host.
bool ToServerAddr(const ::ServerAddr& from, ServerAddr& to) {
  const size_t length = strnlen(from.m_addr, sizeof(from.m_addr));
  if (length >= sizeof(to.m_ip) || from.m_port < 1 || from.m_port > 65535) return false;
  orb::DFieldCopy(to.m_ip, from.m_addr);
  to.m_port = from.m_port;
  return true;
}

}  // namespace

void CmsServerLists::QueryServerLists() {
  for (int32_t type : kServerTypes) QueryServerList(type);
}

void CmsServerLists::QueryServerList(int32_t serverType) {
  ORB_DCHECK_ON_WORKER(&m_module);
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdGetServerList);
  auto* body = msg ? msg->GetBodyAs<GetServerListMsg>() : nullptr;
  if (body == nullptr) return;
  body->m_serverType = serverType;
  QOVRAModule* receiver =
      m_module.ModuleOf(serverType == kServerTypePcs ? kModulePcs : kModuleServerMgr);
  QOVRAMessage::Post(msg.Get(), &m_module, receiver, true);
}

void CmsServerLists::QueryFtpConfigs() {
  for (int32_t kind : kFtpKinds) QueryFtpConfig(kind);
}

void CmsServerLists::QueryFtpConfig(int32_t ftpKind) {
  ORB_DCHECK_ON_WORKER(&m_module);
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdFtpServerInfo);
  auto* body = msg ? msg->GetBodyAs<FtpServerInfoMsg>() : nullptr;
  if (body == nullptr) return;
  body->m_ftpKind = ftpKind;
  QOVRAMessage::Post(msg.Get(), &m_module, nullptr, true);
}

int32_t CmsServerLists::HandleGetServerList(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(&m_module);
  auto* body = msg->GetBodyAs<GetServerListMsg>();
  if (body == nullptr) return kReplyNoBody;
  const auto type = static_cast<uint32_t>(body->m_serverType);
  return m_module.SendRequest<CFLCUGetServerListRequest>(
      msg, [type](CFLCUGetServerListRequest& request) { request.m_type = type; });
}

int32_t CmsServerLists::HandleQueryDevServer(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(&m_module);
  auto* body = msg->GetBodyAs<QueryDevServerMsg>();
  if (body == nullptr) return kReplyNoBody;
  const uint32_t id = m_module.GetSessionId();
  // A device id holding "&" or "=" would rewrite the form: the encoder
  // refuses it and the lookup is answered at once.
  return m_module.SendRequest<CFLCUGetDevDmsRequest>(msg, [&](CFLCUGetDevDmsRequest& request) {
    request.m_id = id;
    orb::DFieldCopy(request.m_devid, body->m_deviceId);
    request.m_reserved = 0;
  });
}

int32_t CmsServerLists::HandleFtpServerInfo(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(&m_module);
  auto* body = msg->GetBodyAs<FtpServerInfoMsg>();
  if (body == nullptr) return kReplyNoBody;
  const auto kind = static_cast<uint32_t>(body->m_ftpKind);
  const int32_t sent =
      m_module.SendRequest<CFLCUQueryFTPConfigRequest>(msg, [kind](CFLCUQueryFTPConfigRequest& request) {
        // This request line names no host: "http://:0/queryFTPConfig".
        request.m_host[0] = '\0';
        request.m_port = 0;
        request.m_picType = kind;
      });
  if (sent != 0) ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl queryFTPConfig[%u] not sent: %d", kind, sent);
  return sent;
}

void CmsServerLists::OnServerListAnswer(QOVRAMessage* waiting,
                                        const ServerClientModule::ServerMessage& answer) {
  auto* list = waiting->GetBodyAs<GetServerListMsg>();
  if (list == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  list->m_servers.clear();
  CFLCUGetServerListResponse decoded;
  const int result = answer.body != nullptr && answer.length > 0
                         ? CFLCUGetServerListResponse::DecodeBody(answer.body, &decoded, answer.length,
                                                                  static_cast<int>(list->m_serverType))
                         : 0;
  if (result == -1) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  // A list that is not a server list is empty: the entries read so far stay.
  for (const auto& server : decoded.m_serverMap) {
    std::vector<ServerAddr>& addrs = list->m_servers[orb::DStr(server.first.c_str())];
    for (const ::ServerAddr& from : server.second) {
      ServerAddr to;
      if (ToServerAddr(from, to)) {
        addrs.push_back(to);
      } else {
        ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl server[%s] address refused: %.63s:%d",
                      server.first.c_str(), from.m_addr, from.m_port);
      }
    }
  }
  QOVRAMessage::Response(waiting, kReplyOk);
}

void CmsServerLists::OnDevDmsAnswer(QOVRAMessage* waiting,
                                    const ServerClientModule::ServerMessage& answer) {
  auto* lookup = waiting->GetBodyAs<QueryDevServerMsg>();
  const auto* dms = CFLMessageCast<CFLCUGetDevDmsResponse>(answer.message);
  if (lookup == nullptr || dms == nullptr) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return;
  }
  orb::DFieldCopy(lookup->m_serverId, dms->m_dmsId);
  orb::DFieldCopy(lookup->m_serverAddr, dms->m_dmsAddr);
  QOVRAMessage::Response(waiting, kReplyOk);
}

void CmsServerLists::OnFtpConfigAnswer(QOVRAMessage* waiting,
                                       const ServerClientModule::ServerMessage& answer) {
  const auto* config = CFLMessageCast<CFLCUQueryFTPConfigResponse>(answer.message);
  auto* ftp = m_module.CapabilityOf<FtpServerConfig>(kModuleFtp);
  // The notice has no reply route: nobody is answered.
  if (waiting == nullptr || config == nullptr || ftp == nullptr) return;
  // The FTP module probes the listed servers (this worker waits up to 3 s)
  // and takes the first reachable one on its own worker, so a transfer
  // under way keeps its server.
  ftp->SetFtpServer(config->m_picType, config->m_url, config->m_username, config->m_userpsw);
}

}  // namespace Qovra
