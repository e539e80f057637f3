/*
 * Keeps a copy of the traffic a client sends and replies with whatever bytes the test's responder
 * returns. The base's server thread fills the records through the On... hooks, and test threads
 * read them under the same RecordLock(). The waiting methods poll those readers through the base's
 * WaitFor, so a condition takes the lock itself and must not be called with it held. Sending and
 * closing are posted to the server thread, which alone touches m_current.
 */
#include "simplatform/sim_scripted_peer.h"

#include <mutex>
#include <utility>

#include "protocol/http_common.h"
#include "support/wait.h"

namespace simplatform {

SimScriptedPeer::SimScriptedPeer() : SimServer("simPeer") {
  // A peer that cannot listen has port 0, and every connect to it fails.
  Start();
}

SimScriptedPeer::~SimScriptedPeer() { Stop(); }

void SimScriptedPeer::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_responder = std::move(responder);
}

bool SimScriptedPeer::WaitForRequests(uint32_t operation, size_t n) {
  return WaitFor10s([&] { return Count(operation) >= n; });
}

size_t SimScriptedPeer::Count(uint32_t operation) {
  std::lock_guard<std::mutex> lock(RecordLock());
  size_t n = 0;
  for (const orb::DRef<CFLMessage>& request : m_requests) n += request->m_operation == operation;
  return n;
}

orb::DRef<CFLMessage> SimScriptedPeer::Request(uint32_t operation, size_t index) {
  std::lock_guard<std::mutex> lock(RecordLock());
  for (const orb::DRef<CFLMessage>& request : m_requests) {
    // The index counts down on matching requests only, because && stops before index-- for another
    // operation. With operations 7, 8, 7 and index 1, the third request is returned.
    if (request->m_operation == operation && index-- == 0) return request;
  }
  return orb::DRef<CFLMessage>();
}

std::string SimScriptedPeer::Received() {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_received;
}

std::vector<std::string> SimScriptedPeer::LargeBodies() {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_largeBodies;
}

bool SimScriptedPeer::WaitForConnections(int32_t n) {
  return WaitFor10s([&] { return AcceptedConnections() >= n; });
}

int32_t SimScriptedPeer::ClientCloses() {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_clientCloses;
}

bool SimScriptedPeer::WaitForClientCloses(int32_t n) {
  return WaitFor10s([&] { return ClientCloses() >= n; });
}

void SimScriptedPeer::Send(const std::string& bytes) {
  // The bytes are captured by value because the work may run after the caller has returned.
  // m_current is read when the work runs; if it is -1 then, the base finds no such connection and
  // drops the bytes.
  Post([this, bytes] { SendRaw(m_current, bytes); });
}

void SimScriptedPeer::CloseConnection() {
  Post([this] {
    SimServer::CloseConnection(m_current);
    // Cleared at once, although the socket ends only at the end of the loop round, so that a later
    // Send does not aim at the closing connection.
    m_current = -1;
  });
}

bool SimScriptedPeer::WaitUntil(const std::function<bool()>& done) {
  return qovra_test::WaitUntil(done);
}

void SimScriptedPeer::OnConnectionOpened(int32_t connection) {
  if (m_current >= 0) SimServer::CloseConnection(m_current);
  m_current = connection;
}

void SimScriptedPeer::OnBytes(int32_t, const char* data, int32_t length) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_received.append(data, static_cast<size_t>(length));
}

void SimScriptedPeer::OnClientClosed(int32_t connection) {
  // The comparison keeps the end of a replaced connection from clearing its successor.
  if (connection == m_current) m_current = -1;
  std::lock_guard<std::mutex> lock(RecordLock());
  ++m_clientCloses;
}

void SimScriptedPeer::OnRequest(int32_t connection, CFLMessage& request, std::string_view body) {
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    m_requests.emplace_back(&request);
    if (body.size() >= static_cast<size_t>(HTTPCommon::kLargeBodyThreshold)) {
      m_largeBodies.emplace_back(body);
    }
    // Copied under the lock, so SetResponder may replace the member while this copy is running.
    responder = m_responder;
  }
  // Notify takes the record lock itself, so it has to follow the block above. Waiters can
  // therefore see the request before its answer is sent.
  Notify();
  // Outside the lock: a responder may look at what was recorded.
  if (!responder) return;
  const std::string answer = responder(request);
  if (!answer.empty()) SendRaw(connection, answer);
}

}  // namespace simplatform
