// Base of the simulated servers that a client logs in to with one login
// request and keeps with heartbeats: the device, alarm and
// power-environment servers. It answers the login (or refuses it on
// demand), answers heartbeats, keeps which connections are logged in, and
// pushes the server's own requests to them. The derived server answers the
// rest. Faults come from SimServer.
//
// Every public method may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "protocol/text_scan.h"
#include "simplatform/sim_server.h"

class CFLMessageRequest;

namespace simplatform {

class SimSessionServer : public SimServer {
 public:
  static constexpr uint32_t kOpHeartbeat = 43;

  // Answers every login with this status (a refusing server); 0 accepts
  // again.
  void SetLoginRefused(int32_t status);
  // The session number that accepted logins carry.
  void SetSession(uint32_t session);
  uint32_t Session() const;
  // Logins received, accepted or not.
  int32_t LoginCount() const;
  int32_t LoggedInConnections() const;
  // Waits (10 s at most) until n connections are logged in.
  bool WaitForLoggedIn(int32_t n) const;
  // Pushes a device's status ("cuDeviceStatus") to every logged-in
  // connection; results as PushToLoggedIn.
  int PushDeviceStatus(const std::string& deviceId, uint8_t status);

 protected:
  SimSessionServer(const char* name, uint32_t loginOperation);

  // The answer of an accepted login, before it goes (its status 200 and the
  // session number in its correlation header already set).
  virtual void FillLoginAnswer(CFLMessageResponse& /*answer*/) {}
  // Every request but the login and heartbeats, on the server thread.
  virtual void OnCommand(int32_t connection, CFLMessage& request, std::string_view body) = 0;

  // Sends push(connection) on the server thread to every connection logged
  // in at the call. How many, -1 when the server is not running.
  int PushToLoggedIn(std::function<void(int32_t connection)> push);
  // A device-state push of form Push (the "id" and "status" form) to every
  // logged-in connection; results as PushToLoggedIn.
  template <class Push>
  int PushDeviceStatusOf(const std::string& deviceId, uint8_t status) {
    return PushToLoggedIn([this, deviceId, status](int32_t connection) {
      Push push;
      StampPush(push);
      protocol::CopyCut(push.m_id, deviceId);
      push.m_status = status;
      Send(connection, push);
    });
  }
  // Sequence, session, host and port of a pushed request.
  void StampPush(CFLMessageRequest& message);
  // The answer of its class with status 200, as constructed.
  void AnswerPlain(int32_t connection, CFLMessage& request, int32_t status = 200);

 private:
  void OnRequest(int32_t connection, CFLMessage& request, std::string_view body) final;
  void OnConnectionClosed(int32_t connection) override;
  void HandleLogin(int32_t connection, CFLMessage& request);

  const uint32_t m_loginOperation;
  // Guarded by RecordLock().
  int32_t m_refuseStatus = 0;
  uint32_t m_session = 1;
  int32_t m_logins = 0;
  std::map<int32_t, bool> m_loggedIn;
};

}  // namespace simplatform
