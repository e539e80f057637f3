/*
 * Requests reach OnRequest, which sorts them by operation: a login goes to HandleLogin, a
 * heartbeat gets a plain answer, and other nonzero operations go to the derived server's
 * OnCommand. HandleLogin records each outcome per connection in m_loggedIn, which the pushes and
 * LoggedInConnections read and OnConnectionClosed trims. The login settings and records share
 * RecordLock(), which HandleLogin releases before it answers.
 */
#include "simplatform/sim_session_server.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "protocol/messages/client/cfl_cu_device_status.h"
#include "protocol/text_scan.h"

namespace simplatform {

SimSessionServer::SimSessionServer(const char* name, uint32_t loginOperation)
    : SimServer(name), m_loginOperation(loginOperation) {}

void SimSessionServer::SetLoginRefused(int32_t status) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_refuseStatus = status;
}

void SimSessionServer::SetSession(uint32_t session) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_session = session;
}

uint32_t SimSessionServer::Session() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_session;
}

int32_t SimSessionServer::LoginCount() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_logins;
}

int32_t SimSessionServer::LoggedInConnections() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  // A refused login leaves an entry holding false, so the true values are counted, not the map's
  // size.
  return static_cast<int32_t>(
      std::count_if(m_loggedIn.begin(), m_loggedIn.end(), [](const auto& e) { return e.second; }));
}

bool SimSessionServer::WaitForLoggedIn(int32_t n) const {
  return WaitFor([&] { return LoggedInConnections() >= n; }, 10000);
}

int SimSessionServer::PushDeviceStatus(const std::string& deviceId, uint8_t status) {
  return PushDeviceStatusOf<CFLCUDeviceStatusRequest>(deviceId, status);
}

int SimSessionServer::PushToLoggedIn(std::function<void(int32_t)> push) {
  return PushToMarked(m_loggedIn, std::move(push));
}

// Session() takes RecordLock(), a plain std::mutex, so a caller must not already hold it.
void SimSessionServer::StampPush(CFLMessageRequest& message) {
  message.m_sequence = NextSequence();
  message.m_session = Session();
  protocol::CopyCut(message.m_host, kHost);
  message.m_port = static_cast<uint32_t>(Port());
}

void SimSessionServer::AnswerPlain(int32_t connection, CFLMessage& request, int32_t status) {
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (!answer) return;
  answer->Http().m_status = status;
  Answer(connection, request, *answer);
}

void SimSessionServer::OnRequest(int32_t connection, CFLMessage& request, std::string_view body) {
  if (request.m_operation == m_loginOperation) {
    HandleLogin(connection, request);
  } else if (request.m_operation == kOpHeartbeat) {
    AnswerPlain(connection, request);
  } else if (request.m_operation != 0) {
    // Operation 0 matches no branch after the login check and gets no answer here.
    OnCommand(connection, request, body);
  }
}

void SimSessionServer::OnConnectionClosed(int32_t connection) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_loggedIn.erase(connection);
}

void SimSessionServer::HandleLogin(int32_t connection, CFLMessage& request) {
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (!answer) return;
  int32_t refuse = 0;
  uint32_t session = 0;
  {
    // Refusal status and session are copied out so that the answer is built and sent without the
    // lock.
    std::lock_guard<std::mutex> lock(RecordLock());
    refuse = m_refuseStatus;
    session = m_session;
    ++m_logins;
    // The newest login decides: a refusal after an accepted login on the same connection sets its
    // mark to false. This happens before the answer goes, so a client holding its answer is
    // already counted.
    m_loggedIn[connection] = refuse == 0;
  }
  Notify();
  if (refuse != 0) {
    answer->Http().m_status = refuse;
  } else {
    CFLMessage& header = *answer;
    header.m_session = session;
    FillLoginAnswer(*answer);
  }
  Answer(connection, request, *answer);
}

}  // namespace simplatform
