// What the management server pushes to the client that concerns the device
// tree: the function messages that notify a change of the organisation or
// of devices (each becomes a change request the module then applies), the
// device-status message, and the tree fragments of "notify".
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/d_logger.h"
#include "core/general_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "devicegroup/dgroup_parser.h"
#include "modules/cms_server_requests.h"
#include "protocol/messages/client/cfl_cu_message.h"
#include "protocol/messages/extended/cfl_notify.h"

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

// The tree fragments' change type towards the host: device trees changed.
constexpr int32_t kChangeDeviceTrees = 7;

}  // namespace

int32_t CmsServerRequests::OnServerRequest(const ServerClientModule::ServerMessage& request) {
  switch (request.message->m_operation) {
    case CFLCUMessageRequest::kOperation:
      return OnFunMessage(request.message);
    case CFLNotifyRequest::kOperation:
      return OnNotifyRequest(request.body, request.length);
    default:
      // Served elsewhere, or not at all; none is answered here.
      return 0;
  }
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
