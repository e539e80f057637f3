// The management-server client's family of the platform's servers: after
// every login it asks the server lists (device, picture, alarm and
// power-environment servers, in that order) for the server manager and the
// picture-server client, and the FTP configurations of the three picture
// kinds for the FTP module; it answers the server manager's question which
// device server serves a device. All on the module's worker.
#pragma once

#include <cstdint>

#include "modules/server/server_client_module.h"

namespace Qovra {

class CmsServerLists : public ServerClientFamily {
 public:
  // The server types asked after a login, in their order.
  static constexpr int32_t kServerTypes[] = {4, 12, 16, 11};
  // The FTP picture kinds asked after a login, in their order.
  static constexpr int32_t kFtpKinds[] = {1, 2, 3};

  using ServerClientFamily::ServerClientFamily;

  // Posts the server-list requests to the module's own queue, answered to
  // the picture-server client (type 12) or the server manager.
  void QueryServerLists();
  // One server list again (a re-query the server asked for).
  void QueryServerList(int32_t serverType);
  // Posts the FTP-configuration notices of every kind to the module's own
  // queue; QueryFtpConfig one kind.
  void QueryFtpConfigs();
  void QueryFtpConfig(int32_t ftpKind);

  // Rows: the server-list request (5107), the device-server lookup (5108)
  // and the FTP-configuration notice (5111).
  int32_t HandleGetServerList(QOVRAMessage* msg);
  int32_t HandleQueryDevServer(QOVRAMessage* msg);
  int32_t HandleFtpServerInfo(QOVRAMessage* msg);
  void OnServerListAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
  void OnDevDmsAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
  void OnFtpConfigAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
};

}  // namespace Qovra
