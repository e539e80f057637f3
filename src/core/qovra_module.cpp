#include "core/qovra_module.h"

#include <utility>

namespace Qovra {

QOVRAModule::QOVRAModule(int32_t moduleType, QOVRAModuleEnv* env, int32_t extraValue)
    : orb::DMessageQueue(kMaxQueueLength),
      orb::DTimerHandler(static_cast<orb::DRefObj*>(this)),
      m_extraValue(extraValue),
      m_moduleType(moduleType),
      m_env(env) {}

QOVRAModule::~QOVRAModule() {
  StopWorkers();
  m_waitingMsgs.clear();
}

int32_t QOVRAModule::Start() {
  // The worker's own call is refused before the lock: a stop on another
  // thread may hold it while joining this very worker.
  if (IsWorkerThread()) return kOnOwnWorker;
  orb::DScopedLock lock(m_lifecycleLock);
  return orb::DMessageQueue::Start();
}

int32_t QOVRAModule::Stop() {
  if (IsWorkerThread()) return kOnOwnWorker;
  orb::DScopedLock lock(m_lifecycleLock);
  const int32_t result = orb::DMessageQueue::Stop();
  if (result == kOk) {
    AnswerWaitingMsgs(kReplyNotHandled);
    // What was passed on stays with the module holding it; an answer it
    // sends back here finds this module stopped.
    m_waitingMsgs.clear();
  }
  return result;
}

int32_t QOVRAModule::OnMessage(orb::DMessage* msg) {
  auto* envelope = dynamic_cast<QOVRAMessage*>(msg);
  if (envelope == nullptr || envelope->GetBody() == nullptr) return 0;
  switch (envelope->GetBody()->m_kind) {
    case kMsgKindRequest: {
      const int32_t result = DealWithOneRequest(envelope);
      if (result != 0) QOVRAMessage::Response(envelope, result);
      break;
    }
    case kMsgKindResponse:
      DealWithOneResponse(envelope);
      break;
    case kMsgKindNotify:
      DealWithOneNotify(envelope);
      break;
    default:
      break;
  }
  return 0;
}

int32_t QOVRAModule::OnTimer(int32_t) { return 0; }

int32_t QOVRAModule::DealWithOneRequest(QOVRAMessage*) { return kReplyNotHandled; }
int32_t QOVRAModule::DealWithOneResponse(QOVRAMessage*) { return 0; }
int32_t QOVRAModule::DealWithOneNotify(QOVRAMessage*) { return 0; }

int32_t QOVRAModule::AddWaitingMsg(int32_t seq, QOVRAMessage* msg, uint32_t operation,
                                   int32_t connection) {
  ORB_DCHECK_ON_WORKER(this);
  // The old entry is released when it is overwritten.
  m_waitingMsgs[seq] = WaitingEntry{orb::DRef<QOVRAMessage>(msg), operation, connection, false};
  return 0;
}

int32_t QOVRAModule::PopWaitingMsg(int32_t seq, orb::DRef<QOVRAMessage>& out,
                                   uint32_t operation) {
  ORB_DCHECK_ON_WORKER(this);
  auto it = m_waitingMsgs.find(seq);
  if (it == m_waitingMsgs.end()) return -1;
  // An answer of another operation under this sequence would be copied into
  // a body of the wrong kind.
  if (operation != kAnyOperation && it->second.operation != kAnyOperation &&
      it->second.operation != operation) {
    return -2;
  }
  out = std::move(it->second.msg);
  m_waitingMsgs.erase(it);
  return 0;
}

int32_t QOVRAModule::ForwardMsg(int32_t seq, QOVRAMessage* msg, orb::DMessageQueue* target) {
  ORB_DCHECK_ON_WORKER(this);
  // Parked before the post: once posted, msg is target's to touch. What
  // waited under seq is kept aside until the post is known to go through.
  WaitingEntry& entry = m_waitingMsgs[seq];
  WaitingEntry earlier = std::move(entry);
  entry = WaitingEntry{orb::DRef<QOVRAMessage>(msg), kAnyOperation, kAnyConnection, true};
  const int32_t result = QOVRAMessage::Post(msg, target, this, false);
  if (result != kOk) {
    if (earlier.msg)
      entry = std::move(earlier);
    else
      m_waitingMsgs.erase(seq);
  }
  return result;
}

void QOVRAModule::AnswerWaitingMsgs(int32_t result, int32_t connection) {
  ORB_DCHECK_ON_WORKER(this);
  // Taken off the table first: an answer may come straight back here.
  std::map<int32_t, WaitingEntry> waiting;
  for (auto it = m_waitingMsgs.begin(); it != m_waitingMsgs.end();) {
    if (it->second.forwarded ||
        (connection != kAnyConnection && it->second.connection != connection)) {
      ++it;
      continue;
    }
    waiting.insert(waiting.end(), std::move(*it));
    it = m_waitingMsgs.erase(it);
  }
  for (auto& entry : waiting) {
    QOVRAMessage* msg = entry.second.msg.Get();
    if (msg == nullptr) continue;
    // A module never answers itself, least of all while it stops.
    msg->PopRouteWhile(this);
    QOVRAMessage::Response(msg, result);
  }
}

}  // namespace Qovra
