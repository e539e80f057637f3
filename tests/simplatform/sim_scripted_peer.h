// A scripted platform server on the simulated servers' base: it accepts
// connections (one current one at a time: a new connection ends the one
// before), records every request and every byte it receives, and answers
// each request with the bytes the test's responder returns. Faults are the
// test's to make: close, stay silent, send garbage or half a message. The
// module tests use it where the simulated management server would answer
// too well.
//
// Every public method may be called from any thread; the responder runs on
// the server's thread and may call the public methods (Send and
// CloseConnection act at once there, in order elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "simplatform/sim_server.h"

namespace simplatform {

class SimScriptedPeer final : public SimServer {
 public:
  // Returns the bytes to send back for a request (empty: no answer).
  using Responder = std::function<std::string(CFLMessage& request)>;

  // Started on a free loopback port.
  SimScriptedPeer();
  ~SimScriptedPeer() override;

  void SetResponder(Responder responder);

  // Waits (at most 10 s) until n requests of the operation have come in.
  bool WaitForRequests(uint32_t operation, size_t n);
  size_t Count(uint32_t operation);
  // The index-th request of the operation (null when there is none).
  orb::DRef<CFLMessage> Request(uint32_t operation, size_t index);
  // Every byte received on every connection.
  std::string Received();
  // Bodies of 8192 bytes or more, in arrival order.
  std::vector<std::string> LargeBodies();
  int32_t Connections() const { return AcceptedConnections(); }
  bool WaitForConnections(int32_t n);
  // Connections that the client closed (end of stream seen).
  int32_t ClientCloses();
  bool WaitForClientCloses(int32_t n);

  // Sends on the current connection.
  void Send(const std::string& bytes);
  // Closes the current connection.
  void CloseConnection();

  static bool WaitUntil(const std::function<bool()>& done);

 protected:
  void OnRequest(int32_t connection, CFLMessage& request, std::string_view body) override;
  void OnConnectionOpened(int32_t connection) override;
  void OnBytes(int32_t connection, const char* data, int32_t length) override;
  void OnClientClosed(int32_t connection) override;

 private:
  // Waits 10 s at most.
  bool WaitFor10s(const std::function<bool()>& condition) const {
    return WaitFor(condition, 10000);
  }

  // Server thread only.
  int32_t m_current = -1;

  // Guarded by RecordLock().
  std::vector<orb::DRef<CFLMessage>> m_requests;
  std::vector<std::string> m_largeBodies;
  std::string m_received;
  int32_t m_clientCloses = 0;
  Responder m_responder;
};

}  // namespace simplatform
