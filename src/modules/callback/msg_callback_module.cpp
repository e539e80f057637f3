/*
 * Hands answers and notices to the registered callbacks, then applies the notices that change the
 * device tree. Both kinds of message enter OnMessage on the worker, which finds the category,
 * calls its pairs under that category's lock, and calls UpdateDeviceTree after releasing it.
 * Callbacks therefore run before this module has applied the notice to the tree. Registering,
 * removing and counting take the same lock from other threads, so they wait only for their own
 * category.
 */
#include "modules/callback/msg_callback_module.h"

#include <algorithm>
#include <cstring>

#include "base/d_logger.h"
#include "base/d_str.h"
#include "core/general_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "devicegroup/dgp_dep.h"
#include "devicegroup/dgroup_parser.h"

namespace Qovra {
namespace {

constexpr char kItemSeparator = ',';
constexpr char kPartSeparator = '$';

// Copies at most size - 1 characters of [begin, end) into out.
void CopyPart(char* out, int32_t size, const char* begin, const char* end) {
  // size must be at least 1, as one place is kept for the terminator. With a size of 256, a part
  // of 300 characters is cut to 255.
  const size_t length = std::min<size_t>(static_cast<size_t>(end - begin), size - 1);
  std::memcpy(out, begin, length);
  out[length] = '\0';
}

}  // namespace

MsgCallbackModule::MsgCallbackModule(QOVRAModuleEnv* env, DGP::DGroupParser* orgTree,
                                     DGP::DGroupParser* mainTree)
    : QOVRAModule(kModuleCallback, env), m_orgTree(orgTree), m_mainTree(mainTree) {}

// The worker uses the categories and their locks, so it has to end before the members are
// destroyed.
MsgCallbackModule::~MsgCallbackModule() { StopWorkers(); }

MsgCallbackModule::Category* MsgCallbackModule::CategoryOfType(int32_t type) {
  const int32_t category = CallbackCategoryOfType(type);
  if (category == kCategoryNone) {
    ORB_LOG_ERROR("", "UnDefine CallBack");
    return nullptr;
  }
  return &m_categories[category];
}

int32_t MsgCallbackModule::RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user) {
  Category* category = CategoryOfType(type);
  if (category == nullptr || cb == nullptr) return -1;
  orb::DScopedLock lock(category->lock);
  const Entry entry(cb, user);
  // Callback and user together make the identity: the same function with another user is a second
  // entry and is called twice.
  if (std::find(category->entries.begin(), category->entries.end(), entry) !=
      category->entries.end())
    return -1;
  category->entries.push_back(entry);
  return 0;
}

int32_t MsgCallbackModule::UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user) {
  Category* category = CategoryOfType(type);
  if (category == nullptr) return -1;
  orb::DScopedLock lock(category->lock);
  auto it = std::find(category->entries.begin(), category->entries.end(), Entry(cb, user));
  if (it == category->entries.end()) return -1;
  // erase leaves the remaining pairs in registration order, which is the order they are called in.
  category->entries.erase(it);
  return 0;
}

int32_t MsgCallbackModule::GetCallbackCount(int32_t category) {
  // The argument is a category index, not an interface type as in the two methods above, so it is
  // checked here before it indexes the array.
  if (category < 0 || category >= kCategoryCount) return 0;
  orb::DScopedLock lock(m_categories[category].lock);
  return static_cast<int32_t>(m_categories[category].entries.size());
}

int32_t MsgCallbackModule::DealWithOneRequest(QOVRAMessage*) { return 0; }
int32_t MsgCallbackModule::DealWithOneResponse(QOVRAMessage* msg) { return OnMessage(msg); }
int32_t MsgCallbackModule::DealWithOneNotify(QOVRAMessage* msg) { return OnMessage(msg); }

int32_t MsgCallbackModule::OnMessage(QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(this);
  QOVRACBMessage* body = msg != nullptr ? msg->GetBody() : nullptr;
  if (body == nullptr) return 0;
  const int32_t index = CallbackCategoryOf(*body);
  if (index == kCategoryNone) {
    ORB_LOG_ERROR("", "UnDefine CallBack");
    return 0;
  }
  {
    Category& category = m_categories[index];
    orb::DScopedLock lock(category.lock);
    // Over the pairs registered when the message came: a callback may
    // register or remove pairs on this thread, which moves the entries. A
    // pair removed meanwhile is not called.
    const std::vector<Entry> registered = category.entries;
    for (const Entry& entry : registered) {
      // Looked up afresh for every pair. With A, B and C registered, if A removes B then B is
      // skipped and C still called; a D that A adds waits for the next message.
      if (std::find(category.entries.begin(), category.entries.end(), entry) == category.entries.end())
        continue;
      entry.first(0, body, entry.second);
    }
  }
  UpdateDeviceTree(*body);
  return 0;
}

void MsgCallbackModule::UpdateDeviceTree(const QOVRACBMessage& body) {
  if (body.m_cmdId == kCmdOrgChange) {
    const auto* change = dynamic_cast<const OrgChangeMsg*>(&body);
    if (change != nullptr && change->m_changeType == kOrgChangeDevicesRemoved)
      RemoveChangedDevices(*change);
  } else if (body.m_cmdId == kCmdDevStatusNotify) {
    const auto* status = dynamic_cast<const DevStatusNotifyMsg*>(&body);
    if (status == nullptr || m_mainTree == nullptr) return;
    char deviceId[sizeof status->m_deviceId];
    // A device id that fills its field has no terminator, so strnlen bounds the read and CopyPart
    // adds the end.
    CopyPart(deviceId, sizeof deviceId, status->m_deviceId,
             status->m_deviceId + strnlen(status->m_deviceId, sizeof status->m_deviceId));
    m_mainTree->GetImp()->SetDeviceStatus(deviceId, status->m_status);
  }
}

// The text lists "device id$department coding" items joined by ","; the
// device id ends at the item's first "$".
void MsgCallbackModule::RemoveChangedDevices(const OrgChangeMsg& change) {
  // The organisation snapshot is emptied whole, whatever the text lists; the main tree loses only
  // the listed devices.
  if (m_orgTree != nullptr) m_orgTree->GetImp()->Clear();
  if (m_mainTree == nullptr) return;
  DGP::DGPImp* model = m_mainTree->GetImp();
  const char* text = change.m_text;
  const char* const end = text + strnlen(text, sizeof change.m_text);
  while (text < end) {
    const char* itemEnd = std::find(text, end, kItemSeparator);
    const char* dollar = std::find(text, itemEnd, kPartSeparator);
    // An item without "$" names no department and is skipped, as is the empty item between two
    // commas.
    if (dollar != itemEnd) {
      char deviceId[kItemPartSize];
      char coding[kItemPartSize];
      CopyPart(deviceId, kItemPartSize, text, dollar);
      CopyPart(coding, kItemPartSize, dollar + 1, itemEnd);
      // The membership goes first, while the device is still in the model. From "D1$001,D2$002"
      // the first pass takes D1 out of 001 and then removes D1.
      model->RemoveDepMember(coding, DGP::kMemberDevice, deviceId);
      model->RemoveDevice(deviceId);
    }
    // Steps over the comma, but not past the end when the last item has none.
    text = itemEnd == end ? end : itemEnd + 1;
  }
}

}  // namespace Qovra
