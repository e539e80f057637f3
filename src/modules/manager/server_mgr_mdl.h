// The server manager ("serverMgr"): owns the client modules of the device
// servers, the alarm servers and the power-environment servers, creates
// them from the server lists the management-server client obtains after
// each login, and routes the device commands of the functional interfaces
// to the module serving the device. A request for a device whose server is
// not known yet is parked under its routing key while the management
// server is asked; the answer flushes or fails every request of the key.
//
// Everything but Stop runs on the module's worker.
#pragma once

#include <cstdint>
#include <map>
#include "platform/critical_section.h"
#include <string>
#include <vector>

#include "base/d_ref_obj.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"
#include "core/qovra_module_env.h"

namespace Qovra {

class GetServerListMsg;
class QueryDevServerMsg;

class ServerMgrMdl : public QOVRAModule {
 public:
  static constexpr const char* kQueueName = "serverMgr";
  static constexpr const char* kLogModule = "ServerMgrMdl";
  // The queue names of the server modules it creates.
  static constexpr const char* kDmsQueueName = "pDmsMdl";
  static constexpr const char* kAdsQueueName = "adsMdl";
  static constexpr const char* kPesQueueName = "PESMdl";
  // Every this many new device servers get one module of their own.
  static constexpr int32_t kServersPerDmsModule = 1;

  // env is not owned and outlives the module.
  explicit ServerMgrMdl(QOVRAModuleEnv* env);

  // Any thread but the worker. Stops the manager's own worker first, then
  // answers every parked request (20 for a device server, 53 for a
  // power-environment server, 21 for an alarm fan-out still out), stops
  // every server module and forgets them all. Serialised and idempotent:
  // run from the entity's shutdown and from the management-server client on
  // a lost connection or a logout at once, it stops everything once.
  int32_t Stop() override;
  // The same; the name of the stop in the management-server client's
  // dealings.
  int32_t StopMdlMgr() { return Stop(); }

  // Any thread (snapshots for the tests and the logs).
  size_t DmsModuleCount() const;
  size_t AdsModuleCount() const;
  size_t PesModuleCount() const;

 protected:
  ~ServerMgrMdl() override;

  int32_t DealWithOneRequest(QOVRAMessage* msg) override;
  int32_t DealWithOneResponse(QOVRAMessage* msg) override;
  int32_t DealWithOneNotify(QOVRAMessage* msg) override;

 private:
  // Which server serves a command, and where its body keeps the key.
  enum class Target { kDms, kPes, kAds };
  struct RouteRow;
  // A request sent to every alarm-server module: each module has its own
  // copy, and the caller is answered once all of them answered.
  struct FanOut {
    orb::DRef<QOVRAMessage> original;
    int32_t pending = 0;
    int32_t firstFailure = 0;
  };

  static const RouteRow* RowOf(int32_t cmdId);
  int32_t RouteToDevice(const RouteRow& row, QOVRAMessage* msg);
  // One alarm-server command: to every module (460, 463), or to the first
  // logged-in one by server id.
  int32_t RouteToAds(QOVRAMessage* msg);
  // The server module of device, and the server id that leads to it; null
  // when a link is missing.
  QOVRAModule* FindDmsModule(const std::string& device, std::string* serverId) const;
  QOVRAModule* FindPesModule(const std::string& device) const;
  void ParkRequest(const std::string& key, QOVRAMessage* msg, const RouteRow& row);
  void QueryDevServer(const std::string& key, const RouteRow& row);
  void OnDevServerAnswer(QueryDevServerMsg& answer);
  void FlushParked(const std::string& key, QOVRAModule* module, const std::string& serverId);
  void FailParked(const std::string& key, int32_t result);
  void OnServerList(GetServerListMsg& list);
  // A new started module of serverType for serverId with its addresses;
  // null when none can be built.
  orb::DRef<QOVRAModule> StartServerModule(int32_t serverType, const char* queueName,
                                           const std::string& serverId,
                                           const GetServerListMsg& list);
  void OnFanOutAnswer(QOVRAMessage* copy);
  // Posts msg to module, answered to the callback module.
  int32_t PassOn(QOVRAMessage* msg, QOVRAModule* module);

  // Serialises the stops.
  platform::CriticalSection m_stopLock;
  // The maps below: only the worker touches them, or a stop after the
  // worker has ended. m_countLock guards the module maps' sizes read by the
  // snapshots.
  mutable platform::CriticalSection m_countLock;
  std::map<std::string, int32_t> m_dmsKeys;        // DMS server id -> module key
  std::map<std::string, std::string> m_devServers;  // device id -> DMS server id
  struct Parked {
    std::vector<orb::DRef<QOVRAMessage>> msgs;
    Target target = Target::kDms;
  };
  std::map<std::string, Parked> m_parked;  // routing key -> requests, in arrival order
  std::map<int32_t, orb::DRef<QOVRAModule>> m_dmsModules;
  std::map<std::string, orb::DRef<QOVRAModule>> m_adsModules;
  std::map<std::string, orb::DRef<QOVRAModule>> m_pesModules;
  struct FanOutCopy {
    orb::DRef<QOVRAMessage> copy;  // keeps the key valid until its answer
    int32_t fanOut = 0;
  };
  std::map<QOVRAMessage*, FanOutCopy> m_fanOutCopies;
  std::map<int32_t, FanOut> m_fanOuts;
  int32_t m_nextFanOut = 0;
};

}  // namespace Qovra
