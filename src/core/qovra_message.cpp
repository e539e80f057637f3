#include "core/qovra_message.h"

#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

QOVRAMessage::QOVRAMessage(int32_t cmdId) : orb::DMessage(0), m_body(CreateCmdBody(cmdId)) {}

orb::DRef<QOVRAMessage> QOVRAMessage::Create(int32_t cmdId) {
  return orb::DMakeRef<QOVRAMessage>(cmdId);
}

QOVRAMessage::~QOVRAMessage() {
  m_body.reset();
  m_route.clear();
}

int32_t QOVRAMessage::Post(QOVRAMessage* msg, orb::DMessageQueue* target,
                           orb::DMessageQueue* reply, bool clearRoute) {
  if (msg == nullptr) return orb::DMessageQueue::kNotRunning;
  if (clearRoute) msg->m_route.clear();
  if (target == nullptr || !msg->m_body) return orb::DMessageQueue::kNotRunning;
  msg->m_body->m_kind = reply != nullptr ? kMsgKindRequest : kMsgKindNotify;
  if (reply != nullptr) msg->m_route.emplace_back(reply);
  const int32_t result = target->PostMessage(msg);
  if (result != orb::DMessageQueue::kOk && reply != nullptr) msg->m_route.pop_back();
  return result;
}

void QOVRAMessage::Response(QOVRAMessage* msg, int32_t result) {
  if (msg == nullptr) return;
  while (!msg->m_route.empty()) {
    orb::DRef<orb::DMessageQueue> queue = std::move(msg->m_route.back());
    msg->m_route.pop_back();
    if (msg->m_body) {
      msg->m_body->m_result = result;
      msg->m_body->m_kind = kMsgKindResponse;
    }
    if (queue->PostMessage(msg) == orb::DMessageQueue::kOk) return;
    // A module that stopped or is full cannot finish its part: the queue
    // below hears of it now rather than its caller waiting out a time-out,
    // and a success the module never completed is not passed on as one.
    if (result == kReplyOk) result = kReplyNotHandled;
  }
}

void QOVRAMessage::PopRouteWhile(const orb::DMessageQueue* queue) {
  while (!m_route.empty() && m_route.back().Get() == queue) m_route.pop_back();
}

}  // namespace Qovra
