// The management-server client's device-tree loading: organisation and
// device-tree requests for a load (GetGroupMsg) or a change notified by the
// server (OrgChangeMsg), and the merging of their answers into the main tree
// and the organisation snapshot.
//
// A load is answered once, when every answer it waits for has arrived: the
// body's pending count holds the organisation and device-tree answers still
// awaited. A failure answers at once; the rest of the load still merges.
//
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/d_logger.h"
#include "base/d_ref_obj.h"
#include "core/general_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "devicegroup/dgroup_parser.h"
#include "core/qovra_module_capabilities.h"
#include "modules/cms/cms_tree_loader.h"
#include "modules/cms/org_change_item.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree_ex.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"
#include "protocol/messages/extended/cfl_device_tree_document.h"

namespace Qovra {

namespace {

constexpr const char* kLogName = "CMSClientMdl";

// The root department, and the depth of a department's own level.
constexpr const char* kRootCoding = "001";
constexpr int32_t kLevelOne = 1;
constexpr int32_t kAllLevels = -1;

// Member types of a department.
constexpr int32_t kMemberDepartment = 0;
constexpr int32_t kMemberDevice = 1;
constexpr int32_t kMemberChannel = 2;

// Entity states: the form of the device-tree requests.
constexpr int32_t kStateDevTreeParts = 0;
constexpr int32_t kStateDevTreeEx = 1;

// Room for the pairs of a "cuGetDevTree" body besides the ids: "id",
// "compresstype" and "count" with ten digits each, and "devid=".
constexpr size_t kDevTreeBodyOverhead = 64;
// Longest device id a "cuGetDevTree" request carries.
constexpr size_t kMaxDevTreeIdLength = 63;

// The pending count of a load, or null for a message that is none.
int32_t* PendingOf(QOVRAMessage* msg) {
  if (auto* group = msg->GetBodyAs<GetGroupMsg>()) return &group->m_pendingParts;
  if (auto* change = msg->GetBodyAs<OrgChangeMsg>()) return &change->m_pendingParts;
  return nullptr;
}

// A load whose reply route is empty has been answered (or has nobody to
// answer).
bool IsAnswered(const QOVRAMessage* msg) { return msg->GetRoute().empty(); }

// The department's modify time as a number; 0 when unknown or not one.
uint64_t ModifyTimeOf(DGP::DGroupParser* tree, const char* coding) {
  orb::DStr text;
  if (tree->GetImp()->GetDepModifyTime(coding, text) != 0) return 0;
  uint64_t value = 0;
  const char* p = text.c_str();
  if (*p == '\0') return 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// A writable, terminated copy of a body, for the in-place parser.
std::vector<char> ParseCopy(const char* body, int32_t length) {
  std::vector<char> copy(static_cast<size_t>(length) + 1, '\0');
  if (length > 0) std::memcpy(copy.data(), body, static_cast<size_t>(length));
  return copy;
}

int32_t ParseInto(DGP::DGPImp* model, const char* body, int32_t length, bool forceRoot) {
  std::vector<char> copy = ParseCopy(body, length);
  return model->ParseXml(copy.data(), static_cast<size_t>(length), forceRoot);
}

// The device ids of a tree, in model order; ids that no request can carry
// ("$", "&", CR or LF would split the list) are left out.
std::vector<std::string> DeviceIdsOf(DGP::DGroupParser* tree) {
  DGP::DGPImp* model = tree->GetImp();
  std::vector<orb::DStr> snapshot;
  {
    platform::ScopedLock lock(model->GetLock());
    const int32_t count = model->GetDeviceIdCount();
    if (count > 0) {
      snapshot.resize(static_cast<size_t>(count));
      model->GetDeviceIdList(snapshot.data(), count);
    }
  }
  std::vector<std::string> ids;
  ids.reserve(snapshot.size());
  for (const orb::DStr& id : snapshot) {
    const std::string_view text(id.c_str(), static_cast<size_t>(id.GetLength()));
    if (text.empty() || text.find_first_of("$&\r\n") != std::string_view::npos) {
      ORB_LOG_ERROR(kLogName, "CMSClientMdl device id not requestable: %s",
                    id.c_str());
      continue;
    }
    ids.emplace_back(text);
  }
  return ids;
}

std::string ToString(std::string_view view) { return std::string(view); }

// A change item that names a new department (middle) and the old one (last)
// moves the member from the old to the new.
void MoveDepMember(DGP::DGPImp* main, const OrgChangeItem& fields, int32_t type, const char* id) {
  if (fields.middle.empty() || fields.last.empty() || fields.middle == fields.last) return;
  main->RemoveDepMember(ToString(fields.last).c_str(), type, id);
  main->AddDepMember(ToString(fields.middle).c_str(), type, id);
}

}  // namespace

// ------------------------------------------------------------ requests

int32_t CmsTreeLoader::HandleGetGroup(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<GetGroupMsg>();
  if (body == nullptr) return kReplyNoBody;
  body->m_pendingParts = 0;
  body->m_orgReceived = 0;
  return SendOrgTreeRequest(msg, body->m_coding, body->m_level);
}

int32_t CmsTreeLoader::SendOrgTreeRequest(QOVRAMessage* waiting, const char* coding,
                                          int32_t level) {
  QOVRAModuleEnv* env = m_module.Env();
  if (env == nullptr) return ServerSession::kSendFailed;
  const uint32_t id = m_module.GetSessionId();
  const int32_t sent = m_module.SendRequest<CFLCUGetOrgTreeRequest>(
      waiting, [&](CFLCUGetOrgTreeRequest& request) {
        request.m_id = id;
        request.m_type = kOrgTreeType;
        request.m_subType = level;
        orb::DFieldCopy(request.m_code, coding);
        request.m_time = ModifyTimeOf(env->GetMainTree(), coding);
      });
  if (sent != 0) return sent;
  if (int32_t* pending = PendingOf(waiting)) ++*pending;
  return 0;
}

int32_t CmsTreeLoader::SendDevTreeRequests(QOVRAMessage* waiting, DGP::DGroupParser* tree) {
  const std::vector<std::string> ids = DeviceIdsOf(tree);
  if (ids.empty()) return 0;
  const int32_t state = m_module.Env()->GetState();
  if (state == kStateDevTreeEx) return SendDevTreeEx(waiting, ids);
  if (state != kStateDevTreeParts) return ServerSession::kSendFailed;
  // Parts of at most 500 ids whose list also fits in one request body.
  int32_t failure = 0;
  size_t begin = 0;
  while (begin < ids.size()) {
    size_t end = begin;
    size_t bodyLength = kDevTreeBodyOverhead;
    while (end < ids.size() && end - begin < static_cast<size_t>(kDevicesPerRequest)) {
      const size_t idLength = std::min(ids[end].size(), kMaxDevTreeIdLength) + 1;
      if (end > begin && bodyLength + idLength >= static_cast<size_t>(HTTPCommon::kBodySize)) break;
      bodyLength += idLength;
      ++end;
    }
    const int32_t sent = SendDevTreePart(waiting, ids, begin, end);
    if (sent != 0 && failure == 0) failure = sent;
    begin = end;
  }
  // The server counts count / 500 + 1 parts, the last of count % 500 ids:
  // a multiple of 500 ends with a part of none, asked and answered as any.
  if (ids.size() % static_cast<size_t>(kDevicesPerRequest) == 0) {
    const int32_t sent = SendDevTreePart(waiting, ids, ids.size(), ids.size());
    if (sent != 0 && failure == 0) failure = sent;
  }
  return failure;
}

int32_t CmsTreeLoader::SendDevTreePart(QOVRAMessage* waiting, const std::vector<std::string>& ids,
                                       size_t begin, size_t end) {
  const uint32_t id = m_module.GetSessionId();
  const int32_t sent = m_module.SendRequest<CFLCUGetDeviceTreeRequest>(
      waiting, [&](CFLCUGetDeviceTreeRequest& request) {
        request.m_id = id;
        request.m_count = static_cast<int32_t>(end - begin);
        for (size_t i = begin; i < end; ++i) orb::DFieldCopy(request.m_devid[i - begin], ids[i].c_str());
      });
  if (sent != 0) return sent;
  if (int32_t* pending = PendingOf(waiting)) ++*pending;
  return 0;
}

int32_t CmsTreeLoader::SendDevTreeEx(QOVRAMessage* waiting, const std::vector<std::string>& ids) {
  const std::string document = CFLDeviceTreeDocument::Build(m_module.GetSessionId(), 0, ids);
  const int32_t sent = m_module.SendRequest<CFLCUGetDeviceTreeExRequest>(
      waiting, [](CFLCUGetDeviceTreeExRequest&) {}, document.data(),
      static_cast<int32_t>(document.size()));
  if (sent != 0) return sent;
  if (int32_t* pending = PendingOf(waiting)) ++*pending;
  return 0;
}

int32_t CmsTreeLoader::HandleOrgChange(QOVRAMessage* msg) {
  auto* change = msg->GetBodyAs<OrgChangeMsg>();
  if (change == nullptr || m_module.Env() == nullptr) return kReplyNoBody;
  change->m_text[sizeof(change->m_text) - 1] = '\0';
  change->m_pendingParts = 0;
  change->m_orgRequests = 0;
  DGP::DGroupParser* mainTree = m_module.Env()->GetMainTree();
  DGP::DGroupParser* orgTree = m_module.Env()->GetOrgTree();
  DGP::DGPImp* main = mainTree->GetImp();
  DGP::DGPImp* snapshot = orgTree->GetImp();
  const std::vector<std::string_view> items = SplitOrgChangeItems(change->m_text);

  int32_t failure = 0;
  bool fetchFromSnapshot = false;
  bool fetchFromMain = false;
  switch (change->m_changeType) {
    case kOrgChangeDevicesAdded:
      snapshot->Clear();
      for (std::string_view item : items) {
        if (item.size() > OrgChangeItem::kMaxItemLength) continue;
        const OrgChangeItem fields = ParseOrgChangeItem(item);
        if (!fields.hasSeparator || fields.first.empty()) continue;
        const std::string device = ToString(fields.first);
        main->AddDepMember(ToString(fields.last).c_str(), kMemberDevice, device.c_str());
        snapshot->AddDepMember(kRootCoding, kMemberDevice, device.c_str());
      }
      fetchFromSnapshot = true;
      break;
    case kOrgChangeDevicesMoved:
      snapshot->Clear();
      for (std::string_view item : items) {
        if (item.size() > OrgChangeItem::kMaxItemLength) continue;
        const OrgChangeItem fields = ParseOrgChangeItem(item);
        if (fields.first.empty()) continue;
        const std::string device = ToString(fields.first);
        main->RemoveDevice(device.c_str());
        snapshot->AddDepMember(kRootCoding, kMemberDevice, device.c_str());
        MoveDepMember(main, fields, kMemberDevice, device.c_str());
      }
      fetchFromSnapshot = true;
      break;
    case kOrgChangeDevicesRemoved:  // the callback module drops them from the trees
      snapshot->Clear();
      for (std::string_view item : items) {
        if (item.size() > OrgChangeItem::kMaxItemLength) continue;
        const OrgChangeItem fields = ParseOrgChangeItem(item);
        if (!fields.hasSeparator || fields.first.empty()) continue;
        orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdOrgChange);
        auto* forget = notice ? notice->GetBodyAs<OrgChangeMsg>() : nullptr;
        if (forget == nullptr) continue;
        forget->m_changeType = kOrgChangeDevicesRemoved;
        orb::DFieldCopy(forget->m_text, ToString(fields.first).c_str());
        QOVRAMessage::Post(notice.Get(), m_module.ModuleOf(kModuleServerMgr), nullptr, false);
      }
      break;
    case kOrgChangeDepartmentsAdded:
    case kOrgChangeDepartmentsModified:
      for (std::string_view item : items) {
        if (item.size() > OrgChangeItem::kMaxDepartmentLength) continue;
        const std::string coding = ToString(item);
        if (change->m_changeType == 4 && coding != kRootCoding) {
          orb::DStr parent;
          if (main->GetMemberDepCoding(coding.c_str(), parent) == 0) {
            main->AddDepMember(parent.c_str(), kMemberDepartment, coding.c_str());
          }
        }
        const int32_t sent = SendOrgTreeRequest(msg, coding.c_str(), kLevelOne);
        if (sent == 0) {
          ++change->m_orgRequests;
        } else if (failure == 0) {
          failure = sent;
        }
      }
      break;
    case kOrgChangeDepartmentsRemoved:
      for (std::string_view item : items) {
        if (item.size() > OrgChangeItem::kMaxDepartmentLength) continue;
        const std::string coding = ToString(item);
        orb::DStr parent;
        if (main->GetMemberDepCoding(coding.c_str(), parent) == 0) {
          main->RemoveDepMember(parent.c_str(), kMemberDepartment, coding.c_str());
        }
      }
      break;
    case 7:
    case 8:  // device trees changed: fetch every device again
      fetchFromMain = true;
      break;
    case 9: {  // the whole tree reloaded
      const int32_t sent = SendOrgTreeRequest(msg, kRootCoding, kAllLevels);
      if (sent != 0) return sent;
      ++change->m_orgRequests;
      break;
    }
    case 11:  // channels moved between departments
      snapshot->Clear();
      for (std::string_view item : items) {
        if (item.size() > OrgChangeItem::kMaxItemLength) continue;
        const OrgChangeItem fields = ParseOrgChangeItem(item);
        if (fields.first.empty()) continue;
        const orb::DStr channel(ToString(fields.first).c_str());
        orb::DStr device;
        if (mainTree->GetDevIdByChnlId(channel, device) == 0 && !device.IsEmpty()) {
          snapshot->AddDepMember(kRootCoding, kMemberDevice, device.c_str());
        }
        MoveDepMember(main, fields, kMemberChannel, channel.c_str());
      }
      fetchFromSnapshot = true;
      break;
    default:
      break;
  }
  if (fetchFromSnapshot || fetchFromMain) {
    const int32_t sent = SendDevTreeRequests(msg, fetchFromSnapshot ? orgTree : mainTree);
    if (sent != 0 && failure == 0) failure = sent;
  }
  // A request that could not go out is answered now, not left to time out.
  if (failure != 0) QOVRAMessage::Response(msg, failure);
  FinishLoadIfIdle(msg, false);
  return 0;
}

// ------------------------------------------------------------- answers

void CmsTreeLoader::OnGetTreeResponse(QOVRAMessage* waiting, uint32_t operation, const char* body,
                                     int32_t length) {
  if (PendingOf(waiting) == nullptr) {
    QOVRAMessage::Response(waiting, kReplyOk);
    return;
  }
  if (body == nullptr || length <= 0) {
    // Nothing to merge: this part is done. An empty organisation answer
    // leaves the load's organisation-received mark at 0.
    OnLoadPartDone(waiting);
    return;
  }
  if (operation == CFLCUGetOrgTreeRequest::kOperation) {
    if (!MergeOrgTree(waiting, body, length)) {
      QOVRAMessage::Response(waiting, kReplyTreeNotMerged);
      OnLoadPartDone(waiting);
      return;
    }
    // The devices of the subtree just loaded; their answers are awaited
    // before this one counts as done.
    const int32_t sent = SendDevTreeRequests(waiting, m_module.Env()->GetOrgTree());
    if (sent != 0) QOVRAMessage::Response(waiting, sent);
    OnLoadPartDone(waiting);
    return;
  }
  if (ParseInto(m_module.Env()->GetMainTree()->GetImp(), body, length, false) != 0) {
    ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl device tree not merged (operation %u)", operation);
    QOVRAMessage::Response(waiting, kReplyTreeNotMerged);
  }
  OnLoadPartDone(waiting, true);
}

bool CmsTreeLoader::MergeOrgTree(QOVRAMessage* waiting, const char* body, int32_t length) {
  if (waiting->GetBodyAs<GetGroupMsg>() != nullptr) PostOrgReceivedNotice(waiting);
  DGP::DGPImp* main = m_module.Env()->GetMainTree()->GetImp();
  const auto* change = waiting->GetBodyAs<OrgChangeMsg>();
  if (change != nullptr && change->m_changeType == 9) {
    // A reload replaces the tree: parsed on the side first, so that a bad
    // answer never leaves the host an empty tree; readers see the old tree
    // or the new one.
    DGP::DGPImp scratch;
    if (ParseInto(&scratch, body, length, false) != 0) return false;
    platform::ScopedLock lock(main->GetLock());
    main->Clear();
    if (ParseInto(main, body, length, false) != 0) return false;
  } else if (ParseInto(main, body, length, false) != 0) {
    ORB_LOG_ERROR(m_module.LogName(), "CMSClientMdl organisation tree not merged");
    return false;
  }
  // The snapshot holds just this answer; it names the devices to fetch.
  DGP::DGPImp* snapshot = m_module.Env()->GetOrgTree()->GetImp();
  platform::ScopedLock lock(snapshot->GetLock());
  snapshot->Clear();
  ParseInto(snapshot, body, length, true);
  return true;
}

void CmsTreeLoader::PostOrgReceivedNotice(QOVRAMessage* waiting) {
  auto* load = waiting->GetBodyAs<GetGroupMsg>();
  load->m_orgReceived = 1;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdGetGroup);
  auto* body = notice ? notice->GetBodyAs<GetGroupMsg>() : nullptr;
  if (body == nullptr) return;
  body->m_flag = load->m_flag;
  body->m_level = load->m_level;
  orb::DFieldCopy(body->m_coding, load->m_coding);
  body->m_orgReceived = 1;
  // Not the load's sequence: a caller waiting on the load must not take the
  // notice for its answer.
  QOVRAMessage::Post(notice.Get(), m_module.ModuleOf(kModuleCallback), nullptr, false);
}

void CmsTreeLoader::OnLoadPartDone(QOVRAMessage* waiting, bool devicesArrived) {
  int32_t* pending = PendingOf(waiting);
  if (pending == nullptr) return;
  if (*pending > 0) --*pending;
  FinishLoadIfIdle(waiting, devicesArrived);
}

void CmsTreeLoader::FinishLoadIfIdle(QOVRAMessage* waiting, bool devicesArrived) {
  const int32_t* pending = PendingOf(waiting);
  if (pending != nullptr && *pending > 0) return;
  if (IsAnswered(waiting)) return;
  if (devicesArrived) PassLoadToPcs(waiting);
  QOVRAMessage::Response(waiting, kReplyOk);
}

void CmsTreeLoader::PassLoadToPcs(QOVRAMessage* waiting) {
  QOVRAModule* pcs = m_module.ModuleOf(kModulePcs);
  const auto* state = dynamic_cast<const PcsPlatformState*>(pcs);
  if (state == nullptr || !state->PlatformHasPcs()) return;
  orb::DRef<QOVRAMessage> copy;
  if (const auto* load = waiting->GetBodyAs<GetGroupMsg>()) {
    copy = QOVRAMessage::Create(kCmdGetGroup);
    auto* body = copy ? copy->GetBodyAs<GetGroupMsg>() : nullptr;
    if (body == nullptr) return;
    body->m_flag = load->m_flag;
    body->m_level = load->m_level;
    orb::DFieldCopy(body->m_coding, load->m_coding);
  } else if (const auto* change = waiting->GetBodyAs<OrgChangeMsg>()) {
    copy = QOVRAMessage::Create(kCmdOrgChange);
    auto* body = copy ? copy->GetBodyAs<OrgChangeMsg>() : nullptr;
    if (body == nullptr) return;
    body->m_changeType = change->m_changeType;
    orb::DFieldCopy(body->m_text, change->m_text);
  } else {
    return;
  }
  // The picture-server client asks its server for the devices' states and
  // answers itself.
  QOVRAMessage::Post(copy.Get(), pcs, pcs, false);
}


}  // namespace Qovra
