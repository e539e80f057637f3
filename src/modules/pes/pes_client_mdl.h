// The client of one power-environment server ("PESMdl"), the server of the
// door controllers and alarm hosts: logs in to it ("cuConnectToDMS"), keeps
// the connection with heartbeats and reconnects after a loss (the shared
// server link), carries the door, alarm-host and environment-query commands
// that the server manager routes to it (PesCommands), reads the query
// answers into their commands, and turns what the server pushes (device
// status, door and alarm-host reports) into device-tree updates and notices
// for the callback module. Its rows on the server-client base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_ref_obj.h"
#include "modules/pes/pes_commands.h"
#include "modules/server/server_client_module.h"
#include "modules/server/server_link.h"

struct CFLEnvInfo;

namespace Qovra {

class PESClientMdl : public ServerLinkModule {
 public:
  static constexpr const char* kQueueName = "PESMdl";
  static constexpr const char* kLogModule = "PESClientMdl";

  // "devtype" of a pushed "cuEnvReport", and the "subType"s that post.
  static constexpr uint32_t kReportDoor = 1;
  static constexpr uint32_t kReportAlarmHost = 2;
  static constexpr uint32_t kDoorOpenSubType = 23;
  static constexpr uint32_t kDoorCloseSubType = 24;
  static constexpr uint32_t kAlarmHostStateSubType = 101;
  static constexpr uint32_t kAlarmHostBothSubType = 103;

  // Serves the power-environment server serverId (at most 30 characters)
  // for the user userId of the management-server login. The addresses come
  // with a server-change notice once started. env is not owned and
  // outlives the module.
  PESClientMdl(QOVRAModuleEnv* env, const char* serverId, uint32_t userId);

  // Owner (not the worker). Ends the session with the module: the worker
  // is joined, both timers are killed, the connection is closed, what waits
  // is answered, and the module is no longer logged in, so that a later
  // Start logs in afresh once the server is added again.
  int32_t Stop() override;

 protected:
  ~PESClientMdl() override;

  int32_t SendLogin() override;
  void Announce(bool loggedIn) override;

 private:
  // The rows of the answers this module parks: a status outside 200..299
  // is answered 44.
  AnswerRow Answered(uint32_t operation, AnswerRow::Handle handle,
                     AnswerRow::Failed failed = nullptr);

  void OnLoginAnswer(QOVRAMessage* waiting);
  void OnEnvQueryAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  // The records of a defence-area or door answer: one per entry, each
  // entry's data read by parse and its reference translated to a channel
  // of unitType.
  template <class Item>
  void ReadEntries(const std::vector<CFLEnvInfo>& entries, int32_t unitType,
                   std::vector<Item>* items,
                   void (*parse)(std::string_view, Item*, std::string*)) const;
  void OnDeviceStatusRequest(const ServerMessage& request);
  void OnEnvReportRequest(const ServerMessage& request);
  // The device-tree channel a server's reference names ("<device>$<index>",
  // the channel of unitType), empty when the tree has none; a text of
  // another form is kept as it stands.
  std::string TranslateChannelId(std::string_view reference, int32_t unitType) const;
  void Notify(QOVRAMessage* notice);

  PesCommands m_commands{*this};
};

// The server manager's maker: a new, not yet started power-environment
// module.
orb::DRef<QOVRAModule> MakePesClientModule(QOVRAModuleEnv* env, const char* serverId,
                                           uint32_t userId);

}  // namespace Qovra
