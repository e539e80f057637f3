#include "modules/ftp/ftp_client_comm_mdl.h"

#include <curl/curl.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_logger.h"
#include "base/d_str.h"
#include "base/d_wipe.h"
#include "core/body_fields.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "netengine/d_net_address.h"
#include "protocol/messages/extended/cfl_cu_query_ftp_config.h"

namespace Qovra {

namespace {

constexpr char kLogModule[] = "CFtpClientCommMdl";
constexpr char kScheme[] = "ftp://";
constexpr size_t kSchemeLength = sizeof(kScheme) - 1;
// Widths of the configuration's texts.
constexpr size_t kMaxListLength = 1023;
constexpr size_t kMaxEntryUrlLength = 255;
constexpr size_t kMaxProbeHostLength = 45;
constexpr size_t kMaxAccountLength = 63;
constexpr size_t kMaxPathLength = 1023;

// The FTP kind a transfer command serves.
struct CommandKind {
  int32_t cmdId;
  int32_t kind;
};
constexpr CommandKind kCommandKinds[] = {
    {kCmdQueryIvsbAlarmPic, 1},
    {kCmdOperatorTagImage, 2},
    {kCmdSavePicUrl, 3},
};

// The wrapper's results as reply codes.
int32_t ReplyOf(int32_t wrapperResult) {
  switch (wrapperResult) {
    case 0:
      return kReplyOk;
    case CFTPCurlOpt::kFileOpenFailed:
      return kReplyFtpFileOpen;
    case CFTPCurlOpt::kFileSizeFailed:
      return kReplyFtpFileSize;
    case CFTPCurlOpt::kSetupFailed:
      return kReplyFtpSetup;
    default:
      return kReplyFtpTransfer;
  }
}

// Characters a path segment keeps as they are; every other byte is
// percent-encoded, so that '#', '?', '%' or a space stay part of the name.
bool KeptInPath(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr && c != '\0';
}

// The remote path as it goes into a URL; false for a control byte, which
// no FTP command line may carry.
bool EncodeRemotePath(const char* path, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out->clear();
  for (const char* p = path; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f) return false;
    if (KeptInPath(c)) {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 0x0f]);
    }
  }
  return true;
}

// One server of a configuration list: its whole token and its host.
struct ServerEntry {
  std::string url;
  std::string host;
};

// The "ftp://host/..." tokens of a "|"-separated list, at most kMaxProbed,
// up to the first token that is not one. Every search stays inside its
// token, so a host is never paired with the next token's URL.
std::vector<ServerEntry> ParseServerList(const std::string& list) {
  std::vector<ServerEntry> entries;
  size_t start = 0;
  while (start <= list.size() &&
         entries.size() < static_cast<size_t>(CFtpClientCommMdl::kMaxProbed)) {
    size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    const std::string token = list.substr(start, end - start);
    // Only FTP: any other scheme would have the transfer reach local files
    // or other services.
    if (token.compare(0, kSchemeLength, kScheme) != 0) break;
    const size_t slash = token.find('/', kSchemeLength);
    if (slash == std::string::npos || token.size() > kMaxEntryUrlLength) break;
    entries.push_back({token, token.substr(kSchemeLength, slash - kSchemeLength)});
    start = end + 1;
  }
  return entries;
}

std::string Cut(const char* text, size_t width) {
  if (text == nullptr) return std::string();
  return std::string(text, strnlen(text, width));
}

}  // namespace

CFtpClientCommMdl::CFtpClientCommMdl() : QOVRAModule(kModuleFtp, nullptr) {
  // Counted by libcurl: every module pairs it with its own cleanup.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    ORB_LOG_ERROR(kLogModule, "init libcurl failed.");
  }
}

CFtpClientCommMdl::~CFtpClientCommMdl() {
  StopWorkers();
  m_servers.clear();
  curl_global_cleanup();
}

int32_t CFtpClientCommMdl::SetFtpServer(const CFLCUQueryFTPConfigResponse& answer) {
  return SetFtpServer(answer.m_picType, answer.m_url, answer.m_username, answer.m_userpsw);
}

int32_t CFtpClientCommMdl::SetFtpServer(uint32_t picType, const char* urlList, const char* userName,
                                        const char* password) {
  const std::vector<ServerEntry> entries = ParseServerList(Cut(urlList, kMaxListLength));
  if (entries.empty()) return 0;
  std::vector<orb::DNetTestAddr> probes(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // The host as written, a port text included: the probe goes to port 21.
    orb::DStrCopy(probes[i].host, Cut(entries[i].host.c_str(), kMaxProbeHostLength).c_str(),
                  static_cast<int32_t>(sizeof(probes[i].host)));
    probes[i].port = kProbePort;
    probes[i].reachable = 0;
  }
  orb::DNetTestConnect(probes.data(), static_cast<int32_t>(probes.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    if (probes[i].reachable == 0) continue;
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdFtpServerInfo);
    auto* info = notice ? notice->GetBodyAs<FtpServerInfoMsg>() : nullptr;
    if (info == nullptr) return 0;
    info->m_ftpKind = static_cast<int32_t>(picType);
    info->m_picType = static_cast<int32_t>(picType);
    info->m_url = entries[i].url.c_str();
    info->m_userName = Cut(userName, kMaxAccountLength).c_str();
    std::string secret = Cut(password, kMaxAccountLength);
    info->m_password = secret.c_str();
    if (!secret.empty()) orb::DWipe(&secret[0], secret.size());
    if (QOVRAMessage::Post(notice.Get(), this, nullptr, true) != 0) {
      ORB_LOG_ERROR(kLogModule, "FTP configuration of kind %u not taken", picType);
    }
    return 0;
  }
  ORB_LOG_INFO(kLogModule, "no reachable FTP server of kind %u", picType);
  return 0;
}

int32_t CFtpClientCommMdl::DealWithOneNotify(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(this);
  auto* info = msg != nullptr ? msg->GetBodyAs<FtpServerInfoMsg>() : nullptr;
  if (info == nullptr) return 0;
  auto record = std::make_unique<FtpServerRecord>();
  record->kind = info->m_ftpKind;
  record->url = info->m_url.c_str();
  record->handle.SetLimits(m_limits);
  // A refused account fails every transfer of the kind as a setup failure.
  record->handle.SetUserPwd(info->m_userName.c_str(), info->m_password.c_str());
  orb::DWipe(info->m_password);
  // Any transfer with the old handle is over: this runs on the same worker.
  m_servers[record->kind] = std::move(record);
  // The URL stays out of the log: a server list may carry an account in it.
  ORB_LOG_INFO(kLogModule, "FTP kind %d configured", info->m_ftpKind);
  return 0;
}

int32_t CFtpClientCommMdl::DealWithOneRequest(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(this);
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  const int32_t cmdId = msg->GetBody()->m_cmdId;
  for (const CommandKind& row : kCommandKinds) {
    if (row.cmdId == cmdId) return HandleFtpOperator(msg, row.kind);
  }
  ORB_LOG_ERROR(kLogModule, "CFtpClientCommMdl::DealWithOneRequest@unknow msgcmd[%d]", cmdId);
  return kReplyNotHandled;
}

int32_t CFtpClientCommMdl::HandleFtpOperator(QOVRAMessage* msg, int32_t kind) {
  ORB_DCHECK_ON_WORKER(this);
  auto* fields = dynamic_cast<FtpTransferFields*>(msg->GetBody());
  if (fields == nullptr) return kReplyNoBody;
  auto found = m_servers.find(kind);
  if (found == m_servers.end()) return kReplyNoFtpServer;
  FtpServerRecord& record = *found->second;
  const std::string remote = Cut(fields->m_remotePath, kMaxPathLength);
  const std::string local = Cut(fields->m_localPath, kMaxPathLength);
  int32_t result = 0;
  switch (fields->m_operation) {
    case kFtpDownload:
    case kFtpUpload: {
      std::string encoded;
      if (!EncodeRemotePath(remote.c_str(), &encoded)) return kReplyFtpSetup;
      const std::string url = record.url + "/" + encoded;
      result = fields->m_operation == kFtpDownload
                   ? record.handle.DownloadFile(local.c_str(), url.c_str())
                   : record.handle.UploadFile(local.c_str(), url.c_str());
      break;
    }
    case kFtpDelete:
      // The path reaches the server in the DELE line, not as a URL.
      result = record.handle.DeleteFile((record.url + "/" + remote).c_str());
      break;
    default:
      ORB_LOG_ERROR(kLogModule, "CFtpClientCommMdl::HandleFtpOperator@unknow optype[%d]",
                    fields->m_operation);
      return kReplyNoFtpServer;
  }
  if (result != 0) return ReplyOf(result);
  QOVRAMessage::Response(msg, kReplyOk);
  return 0;
}

}  // namespace Qovra
