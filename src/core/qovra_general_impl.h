// The general interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_func_sender.h"
#include "core/qovra_general.h"

namespace Qovra {

// Holds only the checks and body filling of each operation; Send, the login test and the entity
// and service pointers are inherited. IQOVRAGeneral goes in as the template argument, so the
// overrides below implement that interface through the sender base.
class QOVRAGeneral : public QOVRAFuncSender<IQOVRAGeneral> {
 public:
  // The entity pointer goes straight to the base, and Login later calls through it, so it has to
  // stay valid while this object is in use.
  explicit QOVRAGeneral(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncGeneral; }

  int32_t Login(const char* address, int32_t port, const char* user,
                const char* password) override;
  int32_t Logout() override;
  int32_t GetGroup(const char* coding, int32_t flag, int32_t level) override;
  DGP::DGroupParser* GetDGroupParser() override;
  int32_t GetOwnerFile(const char* fileName) override;
  int32_t SaveOwnerFile(const char* fileName, const char* data, uint32_t length, int32_t type,
                        uint32_t tvWallId, uint32_t taskId, const char* description) override;
  int32_t GetConfigInfo(int32_t type) override;
  int32_t SetSyncTime(bool allow) override;
  int32_t SaveOptLog(const char* channelId, int64_t time, int32_t type,
                     const char* message) override;
  int32_t NoOperation(const void* first, int32_t second) override;
  int32_t GetMenuRight() override;
};

}  // namespace Qovra
