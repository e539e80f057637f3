// The client of one device server ("pDmsMdl"): logs in to it, keeps the
// connection with heartbeats and reconnects after a loss (the shared server
// link), carries the PTZ, alarm-input, intelligent and device-option
// commands that the server manager routes to it (DmsCommands), and turns
// what the server pushes (device status, PTZ notices, alarm-input reports,
// device alarms) into notices for the callback module. Its rows on the
// server-client base.
#pragma once

#include <cstdint>

#include "base/d_ref_obj.h"
#include "base/d_str.h"
#include "modules/dms/dms_commands.h"
#include "modules/server/server_client_module.h"
#include "modules/server/server_link.h"

class CFLOption;

namespace Qovra {

class DMSClientMdl : public ServerLinkModule {
 public:
  static constexpr const char* kQueueName = "pDmsMdl";
  static constexpr const char* kLogModule = "DMSClientMdl";

  // Serves the device server serverId (at most 30 characters) for the user
  // userId of the management-server login, whose name userName the login
  // carries. The addresses come with a server-change notice once started.
  // env is not owned and outlives the module.
  DMSClientMdl(QOVRAModuleEnv* env, const char* serverId, uint32_t userId, const char* userName);

 protected:
  ~DMSClientMdl() override;

  int32_t SendLogin() override;
  void Announce(bool loggedIn) override;

 private:
  // A command for this module's server while it is logged in goes to its
  // sender; otherwise it is answered 20.
  bool ServesCommand(QOVRAMessage* msg) const override;
  // The row of a device option command: the option name and its value key.
  RequestRow OptionRow(int32_t cmdId, const char* name, const char* valueKey);

  void OnLoginAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  void OnIvsRuleAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  void OnStartPersonCountAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  void OnPersonCountAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  void OnOptionAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  void OnLockRefused(QOVRAMessage* waiting, const ServerMessage& answer);
  void OnOptionRefused(QOVRAMessage* waiting, const ServerMessage& answer);

  void OnDeviceStatusRequest(const ServerMessage& request);
  void OnPtzNotifyRequest(const ServerMessage& request);
  void OnOptionRequest(const ServerMessage& request);
  // An "AlarmInEnableReport" or "AlarmInDisableReport" of the device.
  void DeliverAlarmInReport(const CFLOption& option, uint8_t enabled);
  void Notify(QOVRAMessage* notice);

  orb::DStr m_userName;
  DmsCommands m_commands{*this};
};

// The server manager's maker: a new, not yet started device-server module.
orb::DRef<QOVRAModule> MakeDmsClientModule(QOVRAModuleEnv* env, const char* serverId,
                                           uint32_t userId, const char* userName);

}  // namespace Qovra
