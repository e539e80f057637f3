// The server-information interface's implementation; it keeps no state.
#pragma once

#include "core/qovra_func_sender.h"
#include "core/qovra_server_info.h"

namespace Qovra {

// The operations work from their arguments and the entity alone, so calls do not depend on one
// another or on their order.
class QOVRAServerInfo : public QOVRAFuncSender<IQOVRAServerInfo> {
 public:
  explicit QOVRAServerInfo(IQOVRAInterfaceEntity* entity) : QOVRAFuncSender(entity) {}

  int32_t GetType() const override { return kFuncServerInfo; }

  int32_t QueryServerList(const char* domainId, int32_t level) override;
  // A server type without a row in the source's table gives -1, here and in RestartServer.
  int32_t QueryServerInfo(const char* domainId, const char* serverCode,
                          int32_t serverType) override;
  int32_t RestartServer(const char* domainId, const char* serverCode,
                        int32_t serverType) override;
};

}  // namespace Qovra
