// The management-server client's session family: login and logout, the
// login answer with its heartbeat, the loss of the connection with the
// re-login cycle, and the picture-server client and server manager that are
// stopped and started around a lost connection. All on the module's worker
// but BeginShutdown.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/d_scoped_lock.h"
#include "base/d_str.h"
#include "modules/server/server_client_module.h"

namespace Qovra {

class CmsSession : public ServerClientFamily {
 public:
  // Period of the re-login attempts after a lost connection.
  static constexpr int32_t kReconnectPeriodMs = 10000;
  // Bounds of the heartbeat period, whatever keep-alive the server names.
  static constexpr int64_t kMinHeartbeatMs = 1000;
  static constexpr int64_t kMaxHeartbeatMs = 86400000;

  using ServerClientFamily::ServerClientFamily;
  ~CmsSession() { WipeCredentials(); }

  // The heartbeat period for a keep-alive of expires seconds: two thirds of
  // it, in 64 bits, clamped to [kMinHeartbeatMs, kMaxHeartbeatMs]; 0 (no
  // heartbeat) for a keep-alive of 0.
  static int32_t HeartbeatPeriodMs(uint32_t expires);

  int32_t HandleLogin(QOVRAMessage* msg);
  int32_t HandleLogout(QOVRAMessage* msg);
  void OnLoginAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
  // The connection sid is gone: its requests are answered, and a logged-in
  // session starts the re-login cycle.
  void OnConnectionLost(int32_t sid);
  void OnReconnectTick();

  // Any thread. The user id of the last login answer; 0 before one and
  // after a logout.
  uint32_t UserId() const { return m_userId.load(std::memory_order_acquire); }
  // Any thread. The user name of the last login request ("" before one).
  orb::DStr UserName() const;

  // Worker. The local address of the connection at the last login ("" before one).
  const char* LocalAddr() const { return m_localAddr; }
  // Owner, from the module's Start.
  void OnStarting() { m_shuttingDown.store(false, std::memory_order_release); }
  // Owner, before the entity stops the other modules: from now on the
  // module stops and restarts none of them. Waits for one it is stopping or
  // starting at the moment.
  void BeginShutdown();

 private:
  void StopDependentModules();
  void StartDependentModules();
  void WipeCredentials();

  char m_localAddr[46] = {};
  // Written on the worker, read from other threads.
  mutable orb::DCriticalSection m_userNameLock;
  orb::DStr m_userName QOVRA_GUARDED_BY(m_userNameLock);
  orb::DStr m_password;  // kept for re-logins only; never logged
  std::atomic<bool> m_shuttingDown{false};
  std::atomic<uint32_t> m_userId{0};
  // Held while the other modules are stopped or started, and while the
  // shutdown mark is set.
  orb::DCriticalSection m_dependentLock;
};

}  // namespace Qovra
