// The management-server client's data family: the owner file, the
// area-rights document and the electronic-map server's address. All on the
// module's worker.
#pragma once

#include <cstdint>

#include "modules/server/server_client_module.h"

namespace Qovra {

class CmsOwnerFile : public ServerClientFamily {
 public:
  using ServerClientFamily::ServerClientFamily;

  int32_t HandleGetOwnerFile(QOVRAMessage* msg);
  int32_t HandleAskForAreaRights(QOVRAMessage* msg);
  int32_t HandleGetConfigInfo(QOVRAMessage* msg);
  // The answer's body "size=<n>&xml=<data>", copied into the waiting file or
  // rights request.
  void OnLoadDataAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
  void OnEmapInfoAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);

 private:
  int32_t SendLoadData(QOVRAMessage* msg, const char* fileName);
};

}  // namespace Qovra
