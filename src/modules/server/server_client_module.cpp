#include "modules/server/server_client_module.h"

#include <algorithm>
#include <iterator>

#include "base/d_logger.h"
#include "base/d_timer_mgr.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/http_codes.h"

namespace Qovra {

namespace {

// What the session answers for a request it cannot encode is the core's
// code for it.
static_assert(ServerSession::kSendEncodeFailed == kReplyNotEncodable, "one code, one meaning");

}  // namespace

ServerClientModule::ServerClientModule(const Shape& shape, QOVRAModuleEnv* env)
    : QOVRAModule(shape.moduleType, env), m_shape(shape) {
  // The session's references count on this module.
  ServerSession::SetOwner(static_cast<orb::DMessageQueue*>(this));
}

ServerClientModule::~ServerClientModule() {
  StopWorkers();
  DetachHandler();
}

void ServerClientModule::SetRows(std::vector<RequestRow> requests, std::vector<AnswerRow> answers,
                                 std::vector<uint32_t> unparked) {
  m_requestRows = std::move(requests);
  m_answerRows = std::move(answers);
  m_unparked = std::move(unparked);
}

void ServerClientModule::AddRows(std::vector<RequestRow> requests, std::vector<AnswerRow> answers) {
  m_requestRows.insert(m_requestRows.end(), std::make_move_iterator(requests.begin()),
                       std::make_move_iterator(requests.end()));
  m_answerRows.insert(m_answerRows.end(), std::make_move_iterator(answers.begin()),
                      std::make_move_iterator(answers.end()));
}

void ServerClientModule::AddPushedRows(std::vector<PushedRow> pushed) {
  m_pushedRows.insert(m_pushedRows.end(), std::make_move_iterator(pushed.begin()),
                      std::make_move_iterator(pushed.end()));
}

int32_t ServerClientModule::Start() {
  if (m_env != nullptr && GetEngine() == nullptr) SetEngine(m_env->GetNetEngine());
  OnStarting();
  return QOVRAModule::Start();
}

int32_t ServerClientModule::Stop() {
  OnStopping();
  // The worker first: once it is joined nothing re-arms a timer or opens a
  // socket behind our back.
  const int32_t result = orb::DMessageQueue::Stop();
  if (result != kOk) return result;
  StopHeartbeat();
  StopReconnect();
  CloseSocket();
  // The connection is gone with the module: what waited on it hears as
  // from a lost connection (a device command 20), not that the command is
  // not served.
  AnswerAllParked(m_shape.lostReply);
  ORB_LOG_INFO(m_shape.logName, "%s::Stop", m_shape.logName);
  return 0;
}

// ---------------------------------------------------------------- dispatch

int32_t ServerClientModule::DealWithOneRequest(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  const int32_t cmd = msg->GetBody()->m_cmdId;
  for (const RequestRow& row : m_requestRows) {
    if (row.cmdId == cmd) return row.handle(msg);
  }
  return kReplyNotHandled;
}

int32_t ServerClientModule::DealWithOneResponse(QOVRAMessage* msg) {
  // Only the answers of the module's own requests (re-logins) come back
  // here, and nobody waits for them.
  return msg == nullptr ? -1 : 0;
}

int32_t ServerClientModule::DealWithOneNotify(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return -1;
  QOVRACBMessage* body = msg->GetBody();
  const int32_t cmd = body->m_cmdId;
  if (cmd == kCmdNetPdu) {
    const auto* pdu = dynamic_cast<NetPduMsg*>(body);
    // Bytes of a socket we have left must not run into the current stream.
    if (pdu != nullptr && m_parser && body->m_seq == GetSid()) {
      m_parser->InputData(pdu->GetData(), pdu->GetLength());
    }
  } else if (cmd == kCmdCheckHB) {
    OnHeartbeatTick();
  } else if (cmd == kCmdReconServer) {
    OnReconnectTick();
  } else if (cmd == m_shape.closeCmd) {
    OnSocketClosed(body->m_seq);
  } else {
    OnNotice(msg);
  }
  return 0;
}

// ------------------------------------------------------------ answer gate

void ServerClientModule::OnPdu(int32_t, int32_t, CFLMessage* message) {
  OnServerMessage(message, nullptr, 0, true);
}

void ServerClientModule::OnLargePdu(int32_t, int32_t, CFLMessage* message, const char* body,
                                    int32_t length) {
  OnServerMessage(message, body, length, true);
}

void ServerClientModule::OnRefusedPdu(int32_t, int32_t, CFLMessage* framing) {
  OnServerMessage(framing, nullptr, 0, false);
}

void ServerClientModule::onError(int32_t, int32_t, int32_t code) {
  if (code != ICmdListener::kErrorStreamBroken) return;
  // The framing cannot be trusted any more: end the connection; its loss is
  // handled as any other.
  ORB_LOG_ERROR(m_shape.logName, "%s stream broken, closing sid %d", m_shape.logName, GetSid());
  BreakConnection();
}

void ServerClientModule::OnServerMessage(CFLMessage* message, const char* body, int32_t length,
                                         bool decoded) {
  ORB_DCHECK_ON_WORKER(this);
  if (message == nullptr) return;
  // The server is alive, whatever the message says.
  m_silentPeriods.store(0, std::memory_order_release);
  if (body == nullptr) {
    body = reinterpret_cast<const char*>(message->Http().m_body);
    length = message->Http().m_bodyLength;
  }
  const ServerMessage received{message, body, length};
  if (message->GetMsgType() != CFLMessage::kMsgTypeResponse) {
    // A request of the server that cannot be read asks nothing of us. One
    // that comes outside a session (before the login is answered, after a
    // logout on a connection left open) belongs to no user of ours: it
    // must not change the tree, reach the host or make us send.
    if (!decoded) return;
    if (!IsLoggedIn()) {
      ORB_LOG_ERROR(m_shape.logName, "%s server request of operation %u outside a session: dropped",
                    m_shape.logName, message->m_operation);
      return;
    }
    ServePushed(received);
    return;
  }
  const uint32_t operation = message->m_operation;
  if (std::find(m_unparked.begin(), m_unparked.end(), operation) != m_unparked.end()) return;
  orb::DRef<QOVRAMessage> waiting;
  const int32_t seq = static_cast<int32_t>(message->m_sequence);
  const int32_t taken = PopWaitingMsg(seq, waiting, operation);
  if (taken != 0) {
    if (taken == -2) {
      // The request waiting under seq is of another operation: it stays
      // for its own answer.
      ORB_LOG_ERROR(m_shape.logName, "%s answer seq %d of operation %u fits no request",
                    m_shape.logName, seq, operation);
    } else {
      // Never sent, answered already (a second answer), answered by the
      // loss of its connection, or sent with nobody to answer.
      ORB_LOG_INFO(m_shape.logName, "%s answer seq %d of operation %u has no request waiting: dropped",
                   m_shape.logName, seq, operation);
    }
    return;
  }
  // Two families may read one operation for different commands.
  const int32_t command = waiting->GetBody() != nullptr ? waiting->GetBody()->m_cmdId : 0;
  const auto row = std::find_if(
      m_answerRows.begin(), m_answerRows.end(), [operation, command](const AnswerRow& r) {
        return r.operation == operation &&
               (r.commands.empty() ||
                std::find(r.commands.begin(), r.commands.end(), command) != r.commands.end());
      });
  auto* response = CFLMessageCast<CFLMessageResponse>(message);
  const int32_t status = response != nullptr ? response->Http().m_status : 0;
  if (!IsHTTPSuccess(status) || !decoded) {
    int32_t result = kReplyBadBody;
    if (!IsHTTPSuccess(status)) {
      ORB_LOG_ERROR(m_shape.logName, "%s::onMessage error nResult[%d] at operation[%u]",
                    m_shape.logName, status, operation);
      if (IsHTTPStatusCode(status)) result = m_shape.statusBase + status;
      if (row != m_answerRows.end()) {
        if (row->failedReply != 0) result = row->failedReply;
        if (row->refused && decoded) row->refused(waiting.Get(), received);
      }
    } else {
      ORB_LOG_ERROR(m_shape.logName, "%s answer seq %d of operation %u cannot be read",
                    m_shape.logName, seq, operation);
    }
    QOVRAMessage::Response(waiting.Get(), result);
    if (row != m_answerRows.end() && row->failed) row->failed(waiting.Get());
    return;
  }
  if (row != m_answerRows.end() && row->handle) {
    row->handle(waiting.Get(), received);
  } else {
    QOVRAMessage::Response(waiting.Get(), kReplyOk);
  }
}

int32_t ServerClientModule::ServePushed(const ServerMessage& request) {
  if (request.message == nullptr) return -1;
  const uint32_t operation = request.message->m_operation;
  for (const PushedRow& row : m_pushedRows) {
    if (row.operation == operation) return row.handle(request);
  }
  // Served elsewhere or not at all; the server waits for no answer.
  return 0;
}

ServerClientModule::RequestRow ServerClientModule::LoggedInRow(
    int32_t cmdId, int32_t noSession, std::function<int32_t(QOVRAMessage* msg)> serve) {
  return {cmdId, [this, noSession, serve = std::move(serve)](QOVRAMessage* msg) {
            if (!ServesCommand(msg)) return noSession;
            return serve(msg);
          }};
}

// ------------------------------------------------------ sending, waiting

int32_t ServerClientModule::SendAndPark(CFLMessageRequest* request, int32_t seq,
                                        QOVRAMessage* waiting, const char* body,
                                        int32_t bodyLength) {
  ORB_DCHECK_ON_WORKER(this);
  const int32_t sent =
      body != nullptr ? SendPduWithBody(bodyLength, request, body) : SendPdu(request);
  if (sent != 0) return sent;
  if (waiting != nullptr) Park(seq, request->m_operation, waiting);
  return 0;
}

void ServerClientModule::AddressRequest(CFLMessageRequest* request, int32_t seq) const {
  orb::DStrCopy(request->m_host, m_serverAddr.c_str(), static_cast<int32_t>(sizeof(request->m_host)));
  request->m_port = static_cast<uint32_t>(m_port);
  request->m_sequence = static_cast<uint32_t>(seq);
}

void ServerClientModule::Park(int32_t seq, uint32_t operation, QOVRAMessage* msg) {
  ORB_DCHECK_ON_WORKER(this);
  AddWaitingMsg(seq, msg, operation, GetSid());
}

void ServerClientModule::AnswerAllParked(int32_t result) { AnswerWaitingMsgs(result); }

QOVRAModule* ServerClientModule::ModuleOf(int32_t moduleType) const {
  return m_env != nullptr ? m_env->GetModule(moduleType) : nullptr;
}

// ------------------------------------------------------------------ timers

int32_t ServerClientModule::StartTimer(int32_t periodMs) {
  orb::DTimerMgr* timers = m_env != nullptr ? m_env->GetTimerMgr() : nullptr;
  if (timers == nullptr) return -1;
  const int32_t id = timers->RegisterHandler(static_cast<orb::DTimerHandler*>(this));
  if (id < 0) return -1;
  if (timers->SetTimer(id, periodMs) != 0) {
    timers->KillTimer(id);
    return -1;
  }
  return id;
}

void ServerClientModule::KillTimer(std::atomic<int32_t>& slot) {
  const int32_t id = slot.exchange(0);
  orb::DTimerMgr* timers = m_env != nullptr ? m_env->GetTimerMgr() : nullptr;
  if (id > 0 && timers != nullptr) timers->KillTimer(id);
}

bool ServerClientModule::StartHeartbeat(int32_t periodMs) {
  ORB_DCHECK_ON_WORKER(this);
  StopHeartbeat();
  // A new session starts with a clean record of its silence.
  m_silentPeriods.store(0, std::memory_order_release);
  const int32_t id = StartTimer(periodMs);
  m_heartbeatTimerId.store(id > 0 ? id : 0);
  return id > 0;
}

void ServerClientModule::StopHeartbeat() { KillTimer(m_heartbeatTimerId); }

bool ServerClientModule::StartReconnect(int32_t periodMs) {
  ORB_DCHECK_ON_WORKER(this);
  StopReconnect();
  const int32_t id = StartTimer(periodMs);
  m_reconnectTimerId.store(id > 0 ? id : 0);
  return id > 0;
}

void ServerClientModule::StopReconnect() { KillTimer(m_reconnectTimerId); }

int32_t ServerClientModule::OnTimer(int32_t id) {
  if (id <= 0) return 0;
  int32_t cmd = 0;
  if (id == m_heartbeatTimerId.load()) {
    if (!IsLoggedIn()) return 0;
    cmd = kCmdCheckHB;
  } else if (id == m_reconnectTimerId.load()) {
    cmd = kCmdReconServer;
  } else {
    return 0;
  }
  // The worker does the work: the kept address and credentials are its own.
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(cmd);
  if (notice) QOVRAMessage::Post(notice.Get(), this, nullptr, false);
  return 0;
}

void ServerClientModule::OnHeartbeatTick() {
  ORB_DCHECK_ON_WORKER(this);
  if (!IsLoggedIn() || GetSid() < 0) return;
  // A server that stops answering while the connection stays up, or a
  // message whose body never completes, shows as silence: the session is
  // over, on the same path as a closed connection.
  const int32_t silent = m_silentPeriods.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (silent >= kSilentPeriodsLost) {
    const int32_t sid = GetSid();
    ORB_LOG_ERROR(m_shape.logName, "%s no message for %d heartbeat periods, sid %d lost",
                  m_shape.logName, silent, sid);
    m_silentPeriods.store(0, std::memory_order_release);
    CloseSocket();
    OnConnectionLost(sid);
    return;
  }
  SendHeartbeatNow();
}

void ServerClientModule::SendHeartbeatNow() {
  if (!IsLoggedIn()) return;
  SendHeartBeat(NextSeq());
}

void ServerClientModule::OnReconnectTick() {}

// ------------------------------------------------------------- connection

void ServerClientModule::OnRecvData(int32_t sid, const char* data, int32_t len) {
  PostReceivedBytes(this, sid, data, len);
}

void ServerClientModule::DealWithNetClose(int32_t sid, int32_t) {
  // A socket closed before a reconnect reports its end with an old id.
  if (sid != GetSid()) return;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(m_shape.closeCmd);
  if (!notice || notice->GetBody() == nullptr) return;
  // The worker compares again: a new login may have replaced the socket by
  // the time the notice is handled.
  notice->GetBody()->m_seq = sid;
  QOVRAMessage::Post(notice.Get(), this, nullptr, false);
}

void ServerClientModule::OnSocketClosed(int32_t sid) {
  ORB_DCHECK_ON_WORKER(this);
  if (sid < 0 || sid != GetSid()) return;
  // The engine has released the id: it is forgotten, never closed again.
  ForgetSocket();
  OnConnectionLost(sid);
}

void ServerClientModule::OnConnectionLost(int32_t sid) { AnswerWaitingMsgs(m_shape.lostReply, sid); }

}  // namespace Qovra
