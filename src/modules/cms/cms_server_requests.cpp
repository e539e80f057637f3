// What the management server pushes to the client that concerns the device
// tree: the function messages that notify a change of the organisation or
// of devices (each becomes a change request the module then applies), the
// device-status message, and the tree fragments of "notify".
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/d_logger.h"
#include "core/extra_msgs.h"
#include "core/general_msgs.h"
#include "core/pec_msgs.h"
#include "core/playback_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"
#include "core/talk_msgs.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/cms/cms_scheme_requests.h"
#include "modules/cms/cms_server_lists.h"
#include "modules/cms/cms_server_requests.h"
#include "modules/cms/cms_server_status.h"
#include "modules/cms/cms_time_sync.h"
#include "protocol/messages/client/cfl_cu_message.h"
#include "protocol/messages/extended/cfl_notify.h"
#include "protocol/messages/extended/cfl_report_server_status.h"
#include "protocol/messages/interserver/cfl_sync_time.h"

namespace Qovra {

namespace {

// A function code that changes the device tree, and the change it becomes.
struct FunTreeChange {
  uint16_t code;
  int32_t changeType;
  bool notify;
  bool needsParam1;  // only when param1 is not 0
};

constexpr FunTreeChange kFunTreeChanges[] = {
    {1, 9, false, true},   {29, 9, false, false},  {2, 10, false, false}, {3, 7, true, false},
    {4, 8, true, false},   {5, 1, false, false},   {232, 1, false, false}, {6, 2, false, false},
    {233, 2, false, false}, {7, 3, false, false},  {234, 3, false, false}, {8, 4, false, false},
    {9, 5, false, false},  {10, 6, false, false},  {17, 12, false, false}, {168, 11, false, false},
};

// A device's status pushed by the server: msg1 the device, param2's low
// byte the status.
constexpr uint16_t kFunDeviceStatus = 76;
// The server asks again for one server list (param1 the type) or for the
// FTP configuration of a picture kind.
constexpr uint16_t kFunServerListChanged = 90;
struct FunFtpRequery {
  uint16_t code;
  int32_t ftpKind;
};
constexpr FunFtpRequery kFunFtpRequeries[] = {{91, 2}, {92, 1}};
// A notice that a function code becomes: the command, the module it goes
// to, and how its body is filled from the function message (false: the
// body is not of the command's class).
struct FunNotice {
  uint16_t code;
  int32_t cmdId;
  int32_t target;  // QOVRAModuleType
  bool (*fill)(QOVRACBMessage& body, const CFLCUMessageRequest& fun);
};

// msg1 is a fixed field; its text is read no further than the field.
std::string Msg1Of(const CFLCUMessageRequest& fun) {
  return std::string(fun.m_msg1, strnlen(fun.m_msg1, sizeof(fun.m_msg1)));
}
int32_t Low32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

bool VideoText(QOVRACBMessage& body, const CFLCUMessageRequest& fun) {
  auto* b = dynamic_cast<VideoExpctionMsg*>(&body);
  if (b == nullptr) return false;
  b->m_noticeType = 0;
  orb::DFieldCopy(b->m_url, Msg1Of(fun).c_str());
  return true;
}
bool VideoNumber(QOVRACBMessage& body, const CFLCUMessageRequest& fun) {
  auto* b = dynamic_cast<VideoExpctionMsg*>(&body);
  if (b == nullptr) return false;
  b->m_noticeType = 1;
  b->m_session = Low32(fun.m_param1);
  return true;
}
bool StreamText(QOVRACBMessage& body, const CFLCUMessageRequest& fun) {
  auto* b = dynamic_cast<SSExpctionMsg*>(&body);
  if (b == nullptr) return false;
  orb::DFieldCopy(b->m_notice, Msg1Of(fun).c_str());
  return true;
}
bool TalkNumber(QOVRACBMessage& body, const CFLCUMessageRequest& fun) {
  auto* b = dynamic_cast<TalkExpctionMsg*>(&body);
  if (b == nullptr) return false;
  b->m_talkType = 1;
  b->m_cmsSession = Low32(fun.m_param1);
  return true;
}
bool NoFields(QOVRACBMessage&, const CFLCUMessageRequest&) { return true; }
template <int32_t kChangeKind, bool kText>
bool LinkRes(QOVRACBMessage& body, const CFLCUMessageRequest& fun) {
  auto* b = dynamic_cast<LinkResNotifyMsg*>(&body);
  if (b == nullptr) return false;
  b->m_changeKind = kChangeKind;
  if (kText) orb::DFieldCopy(b->m_text, Msg1Of(fun).c_str());
  return true;
}

constexpr FunNotice kFunNotices[] = {
    {72, kCmdVideoExpction, kModuleTransit, &VideoText},
    {73, kCmdSSExpction, kModuleTransit, &StreamText},
    {171, kCmdVideoExpction, kModuleTransit, &VideoNumber},
    {173, kCmdTalkExpction, kModuleTransit, &TalkNumber},
    {84, kCmdNotifyAreaChange, kModuleTransit, &NoFields},
    {85, kCmdNotifyAreaChange, kModuleTransit, &NoFields},
    {86, kCmdNotifyRelationChange, kModuleTransit, &NoFields},
    {223, kCmdLinkResNotify, kModuleCallback, &LinkRes<1, true>},
    {226, kCmdLinkResNotify, kModuleCallback, &LinkRes<1, true>},
    {229, kCmdLinkResNotify, kModuleCallback, &LinkRes<1, true>},
    {224, kCmdLinkResNotify, kModuleCallback, &LinkRes<2, true>},
    {227, kCmdLinkResNotify, kModuleCallback, &LinkRes<2, true>},
    {230, kCmdLinkResNotify, kModuleCallback, &LinkRes<2, true>},
    {225, kCmdLinkResNotify, kModuleCallback, &LinkRes<3, true>},
    {228, kCmdLinkResNotify, kModuleCallback, &LinkRes<3, true>},
    {231, kCmdLinkResNotify, kModuleCallback, &LinkRes<3, true>},
    {235, kCmdLinkResNotify, kModuleCallback, &LinkRes<4, false>},
};

// The server types a re-query may name: the server manager's.
constexpr uint64_t kRequeryTypes[] = {4, 16, 11};

// The tree fragments' change type towards the host: device trees changed.
constexpr int32_t kChangeDeviceTrees = 7;

}  // namespace

std::vector<ServerClientModule::PushedRow> CmsServerRequests::PushedRows() {
  return {
      {CFLCUMessageRequest::kOperation,
       [this](const ServerClientModule::ServerMessage& r) { return OnFunMessage(r.message); }},
      {CFLNotifyRequest::kOperation,
       [this](const ServerClientModule::ServerMessage& r) {
         return OnNotifyRequest(r.body, r.length);
       }},
      {CFLSyncTimeRequest::kOperation,
       [this](const ServerClientModule::ServerMessage& r) {
         return m_clock.OnSyncTimeRequest(r.message);
       }},
      {CFLReportServerStatusRequest::kOperation,
       [this](const ServerClientModule::ServerMessage& r) {
         return m_status.OnReportServerStatus(r);
       }},
  };
}

int32_t CmsServerRequests::OnFunMessage(CFLMessage* request) {
  auto* fun = CFLMessageCast<CFLCUMessageRequest>(request);
  if (fun == nullptr) return -1;
  const auto code = static_cast<uint16_t>(fun->m_code);
  if (code == kFunDeviceStatus) {
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdDevStatusNotify);
    auto* status = notice ? notice->GetBodyAs<DevStatusNotifyMsg>() : nullptr;
    if (status == nullptr) return -1;
    fun->m_msg1[sizeof(fun->m_msg1) - 1] = '\0';
    orb::DFieldCopy(status->m_deviceId, fun->m_msg1);
    status->m_status = static_cast<uint8_t>(fun->m_param2 & 0xff);
    QOVRAMessage::Post(notice.Get(), m_module.ModuleOf(kModuleCallback), nullptr, false);
    return 0;
  }
  for (const FunNotice& row : kFunNotices) {
    if (row.code != code) continue;
    orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(row.cmdId);
    QOVRACBMessage* body = notice ? notice->GetBody() : nullptr;
    if (body == nullptr || !row.fill(*body, *fun)) return -1;
    QOVRAMessage::Post(notice.Get(), m_module.ModuleOf(row.target), nullptr, false);
    return 0;
  }
  // Alarm and TV-wall notices: each builder takes only its own codes.
  if (m_schemes.OnAlarmNotifyMessage(*fun) == 0 || m_schemes.OnTvWallNotifyMessage(*fun) == 0) {
    return 0;
  }
  if (code == kFunServerListChanged) {
    if (std::find(std::begin(kRequeryTypes), std::end(kRequeryTypes), fun->m_param1) !=
        std::end(kRequeryTypes)) {
      m_lists.QueryServerList(static_cast<int32_t>(fun->m_param1));
    }
    return 0;
  }
  for (const FunFtpRequery& requery : kFunFtpRequeries) {
    if (requery.code == code) {
      m_lists.QueryFtpConfig(requery.ftpKind);
      return 0;
    }
  }
  const FunTreeChange* change =
      std::find_if(std::begin(kFunTreeChanges), std::end(kFunTreeChanges),
                   [code](const FunTreeChange& c) { return c.code == code; });
  if (change == std::end(kFunTreeChanges)) return 0;
  if (change->needsParam1 && fun->m_param1 == 0) return 0;
  return PostOrgChange(change->changeType, change->notify, fun->m_msg1, sizeof(fun->m_msg1),
                       fun->m_msg2, sizeof(fun->m_msg2));
}

int32_t CmsServerRequests::PostOrgChange(int32_t changeType, bool notify, const char* first,
                                    size_t firstSize, const char* second, size_t secondSize) {
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdOrgChange);
  auto* body = msg ? msg->GetBodyAs<OrgChangeMsg>() : nullptr;
  if (body == nullptr || m_module.Env() == nullptr) return -1;
  body->m_changeType = changeType;
  body->m_notify = notify;
  // The items are msg1 followed by msg2, cut to the field.
  std::string items(first, strnlen(first, firstSize));
  items.append(second, strnlen(second, secondSize));
  orb::DFieldCopy(body->m_text, items.c_str());
  body->m_seq = m_module.Env()->NextRequestSeq();
  // Applied by this module; its answer reaches the host as a device change.
  return QOVRAMessage::Post(msg.Get(), &m_module, m_module.ModuleOf(kModuleCallback), true);
}

int32_t CmsServerRequests::OnNotifyRequest(const char* body, int32_t length) {
  if (body == nullptr || length <= 0 || m_module.Env() == nullptr) return -1;
  std::vector<char> copy(body, body + length);
  copy.push_back('\0');
  if (m_module.Env()->GetMainTree()->GetImp()->ParseXml(copy.data(), static_cast<size_t>(length), false) !=
      0) {
    ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl tree fragment not merged");
    return -1;
  }
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdOrgChange);
  auto* change = notice ? notice->GetBodyAs<OrgChangeMsg>() : nullptr;
  if (change == nullptr) return -1;
  change->m_changeType = kChangeDeviceTrees;
  change->m_notify = true;
  change->m_seq = m_module.Env()->NextRequestSeq();
  QOVRAMessage::Post(notice.Get(), m_module.ModuleOf(kModuleCallback), nullptr, false);
  return 0;
}

}  // namespace Qovra
