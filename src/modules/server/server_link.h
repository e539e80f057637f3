// The connection life cycle that the device-, alarm- and power-environment
// server clients share: one server, known by its id and its addresses, is
// probed and connected, logged in by the module's own login, kept alive by
// heartbeats, and reconnected on a timer after every loss or failed
// attempt. The server manager tells the module of its server with change
// notices (add, remove, change). All on the module's worker.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/internal_msgs.h"
#include "core/qovra_module_capabilities.h"
#include "modules/server/server_client_module.h"

namespace Qovra {

class ServerLink : public ServerClientFamily {
 public:
  // While the server is not logged in, a new attempt this often.
  static constexpr int32_t kReconnectPeriodMs = 60000;
  // Heartbeats from the first login on.
  static constexpr int32_t kHeartbeatPeriodMs = 40000;
  // A login left unanswered this long is given up with its connection at
  // the next attempt.
  static constexpr int32_t kLoginAnswerLimitMs = 30000;
  // Change types of a SeverChangeNotifyMsg.
  static constexpr int32_t kChangeAdd = 1;
  static constexpr int32_t kChangeRemove = 2;
  static constexpr int32_t kChangeReplace = 3;

  // What the module adds to the cycle. sendLogin sends the module's login
  // on the new connection (0 when it went out); announce reports a state
  // change of the link to the host (true: logged in, false: lost).
  struct Hooks {
    std::function<int32_t()> sendLogin;
    std::function<void(bool loggedIn)> announce;
  };

  // lostReply answers the requests that a lost, replaced or removed
  // connection leaves waiting.
  ServerLink(ServerClientModule& module, const char* serverId, int32_t lostReply, Hooks hooks);

  // Owner, before Start: the timer periods (tests shorten them).
  void SetPeriods(int32_t reconnectMs, int32_t heartbeatMs) {
    m_reconnectMs = reconnectMs;
    m_heartbeatMs = heartbeatMs;
  }

  // A server-change notice for this module's server; those naming another
  // server are ignored.
  void OnServerChange(const SeverChangeNotifyMsg& change);
  // The server's addresses learned from a list rather than a notice (the
  // picture server's): a new list is served as an added server; the list
  // already served changes nothing.
  void ServeAddresses(const std::vector<ServerAddr>& addrs);
  // A reconnect tick: a new attempt when the server is known, not logged in
  // and no login is under way (or the one under way is overdue).
  void OnReconnectTick();
  // The login answer arrived with the server's session number.
  void OnLoggedIn(uint32_t sessionNumber);
  // The same where the answer sets the heartbeat: it is armed anew with
  // heartbeatMs at every login (0: the server wants none).
  void OnLoggedIn(uint32_t sessionNumber, int32_t heartbeatMs);
  // A failed login answer: the connection is ended, the timer retries.
  void OnLoginRefused();
  // The connection sid is gone: its requests are answered, the loss
  // reported, and the timer retries.
  void OnConnectionLost(int32_t sid);

  // Any thread but the answers: the server's id (at most 30 characters).
  const char* ServerId() const { return m_serverId; }
  // Worker only.
  bool Known() const { return !m_addrs.empty(); }
  // The address the current connection went to (empty before one).
  const char* ConnectedIp() const { return m_module.ServerAddr().c_str(); }

 private:
  // Probes every address at once and connects to the first reachable in
  // list order. True when a connection was started.
  bool ConnectServer();
  void Attempt();
  // rearm: the heartbeat is armed with heartbeatMs whatever ran before.
  void LoggedIn(uint32_t sessionNumber, bool rearm, int32_t heartbeatMs);
  void EnsureReconnectTimer();
  // Ends the connection and answers what waits on it.
  void Drop();

  char m_serverId[31] = {};
  std::vector<ServerAddr> m_addrs;
  const int32_t m_lostReply;
  Hooks m_hooks;
  // A login went out on the current connection and is not answered yet;
  // when it went (the millisecond clock).
  bool m_loginPending = false;
  uint32_t m_loginSentMs = 0;
  int32_t m_reconnectMs = kReconnectPeriodMs;
  int32_t m_heartbeatMs = kHeartbeatPeriodMs;
};

// The base of the modules that serve one server through a link: the link,
// its change notices and ticks, and the module's own login and reports.
class ServerLinkModule : public ServerClientModule, public ServerLoginState {
 public:
  // ServerLoginState.
  bool IsServerLoggedIn() const override { return IsLoggedIn(); }
  // Owner, before Start.
  void SetPeriods(int32_t reconnectMs, int32_t heartbeatMs) {
    m_link.SetPeriods(reconnectMs, heartbeatMs);
  }
  // Any thread.
  const char* ServerId() const { return m_link.ServerId(); }

 protected:
  // lostReply as for ServerLink; userId is the management-server login's,
  // stamped into every request.
  ServerLinkModule(const Shape& shape, QOVRAModuleEnv* env, const char* serverId,
                   int32_t lostReply, uint32_t userId);

  // The module's login on a new connection: 0 when it went out.
  virtual int32_t SendLogin() = 0;
  // The link's state changed (true: logged in, false: lost).
  virtual void Announce(bool loggedIn) = 0;

  int32_t DealWithOneNotify(QOVRAMessage* msg) override;
  void OnReconnectTick() override { m_link.OnReconnectTick(); }
  void OnConnectionLost(int32_t sid) override { m_link.OnConnectionLost(sid); }

  ServerLink m_link;
};

}  // namespace Qovra
