// How the server manager obtains the client module of one device, alarm or
// power-environment server without including that module's header: the
// entity offers this factory through the module environment.
#pragma once

#include <cstdint>

#include "base/d_ref_obj.h"

namespace Qovra {

class QOVRAModule;

// Server types of the platform's server lists that have a client module.
constexpr int32_t kServerTypeDms = 4;
constexpr int32_t kServerTypePes = 11;
constexpr int32_t kServerTypeAds = 16;

class ServerModuleFactory {
 public:
  // Any thread. A new module, not yet started, that will serve the server
  // serverId of serverType (kServerTypeDms, kServerTypeAds, kServerTypePes)
  // for the user userId; null when this build has no module of that type.
  // The caller names its queue, starts it, then gives it the server's
  // addresses with a SeverChangeNotifyMsg notice of change type 1 (add),
  // and stops it when done.
  virtual orb::DRef<QOVRAModule> MakeServerModule(int32_t serverType, const char* serverId,
                                                  uint32_t userId) = 0;

 protected:
  ~ServerModuleFactory() = default;
};

}  // namespace Qovra
