// The client of one alarm server ("adsMdl"): logs in to it, keeps the
// connection with heartbeats and reconnects after a loss (the shared server
// link), reports each change of the connection's state to the callback
// module, carries the alarm commands (AdsAlarmCommands), and turns every
// alarm the server pushes into an alarm notice for the host. Its rows on
// the server-client base.
#pragma once

#include <cstdint>

#include "base/d_ref_obj.h"
#include "modules/ads/ads_alarm_commands.h"
#include "modules/server/server_client_module.h"
#include "modules/server/server_link.h"

namespace Qovra {

class ADSClientMdl : public ServerLinkModule {
 public:
  static constexpr const char* kQueueName = "adsMdl";
  static constexpr const char* kLogModule = "ADSClientMdl";

  // Serves the alarm server serverId (at most 30 characters) for the user
  // userId of the management-server login. The addresses come with a
  // server-change notice once started. env is not owned and outlives the
  // module.
  ADSClientMdl(QOVRAModuleEnv* env, const char* serverId, uint32_t userId);

 protected:
  ~ADSClientMdl() override;

  int32_t SendLogin() override;
  void Announce(bool loggedIn) override;

 private:
  void OnLoginAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  void OnQueryAlarmAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  void OnQueryAlarmCountAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  // A pushed "ReportAlarm": 0 delivered or dropped, 54 when its blocks
  // cannot be copied.
  int32_t OnAlarmReportRequest(const ServerMessage& request);

  AdsAlarmCommands m_commands{*this};
};

// The server manager's maker: a new, not yet started alarm-server module.
orb::DRef<QOVRAModule> MakeAdsClientModule(QOVRAModuleEnv* env, const char* serverId,
                                           uint32_t userId);

}  // namespace Qovra
