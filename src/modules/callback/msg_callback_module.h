// The module at the end of every reply route ("msgCallBack"): it sorts each
// answer and notice into one of 16 callback categories by command id, calls
// the core callbacks registered for that category, and keeps the device tree
// in step with the device-removal and device-status notices.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/d_scoped_lock.h"
#include "core/qovra_cb_message.h"
#include "core/qovra_codes.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"

namespace DGP {
class DGroupParser;
}

namespace Qovra {

class OrgChangeMsg;

class MsgCallbackModule : public QOVRAModule {
 public:
  // The queue name the entity gives the worker.
  static constexpr const char* kQueueName = "msgCallBack";
  // Room for each part of an organisation-change item: 255 characters.
  static constexpr int32_t kItemPartSize = 256;

  // orgTree is the organisation snapshot, emptied by a device-removal
  // notice; mainTree is the tree every lookup uses. Both belong to the
  // entity and outlive the module; either may be null (nothing to update).
  MsgCallbackModule(QOVRAModuleEnv* env, DGP::DGroupParser* orgTree,
                    DGP::DGroupParser* mainTree);

  // Any thread. Adds (cb, user) to the category of interface type type:
  // 0; -1 for a pair already there, a null cb, or a type without category
  // (logged "UnDefine CallBack"). Waits for a dispatch of that category.
  int32_t RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user);
  // Any thread. Removes the pair: 0; -1 when it is not registered or the
  // type has no category. Once it returns no further call of the pair
  // starts.
  int32_t UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user);
  // Any thread: the number of callbacks of a category (0 for none).
  int32_t GetCallbackCount(int32_t category);

  using QOVRAModule::OnMessage;
  // Worker only. Delivers an answer or notice: every callback of its
  // category, in registration order, under the category's lock; then the
  // device-tree update, outside that lock. A body without category is
  // logged and delivered nowhere.
  int32_t OnMessage(QOVRAMessage* msg);

 protected:
  ~MsgCallbackModule() override;

  // Requests are dropped: nothing here serves them.
  int32_t DealWithOneRequest(QOVRAMessage* msg) override;
  int32_t DealWithOneResponse(QOVRAMessage* msg) override;
  int32_t DealWithOneNotify(QOVRAMessage* msg) override;

 private:
  using Entry = std::pair<QOVRACoreCallback, void*>;

  struct Category {
    // Recursive: a callback may register or remove on the same thread.
    orb::DCriticalSection lock;
    std::vector<Entry> entries QOVRA_GUARDED_BY(lock);
  };

  // The category of type, or null (logged) when it has none.
  Category* CategoryOfType(int32_t type);
  void UpdateDeviceTree(const QOVRACBMessage& body);
  void RemoveChangedDevices(const OrgChangeMsg& change);

  Category m_categories[kCategoryCount];
  DGP::DGroupParser* const m_orgTree;
  DGP::DGroupParser* const m_mainTree;
};

}  // namespace Qovra
