// Notices and requests about the connection to one device, alarm or
// power-environment server (217, 218, 5110).
#pragma once

#include "core/qovra_cb_message.h"

namespace Qovra {

class ServerConnectionMsg : public QOVRACBMessage {
 public:
  char m_serverId[32] = {};
  char m_serverIp[46] = {};
};

// A device-server connection is gone.
class DisConnectToDmsMsg : public ServerConnectionMsg {};
class ConnectToDmsMsg : public ServerConnectionMsg {};
// An alarm-server or power-environment-server connection is gone.
class ServerDisConnectMsg : public ServerConnectionMsg {};

}  // namespace Qovra
