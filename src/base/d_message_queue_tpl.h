// A message queue that dispatches each message by its id to a member
// function of the derived class T; ids without a handler go to
// OnUnhandledMessage.
#pragma once

#include <cstdint>
#include <map>

#include "base/d_message_queue.h"

namespace orb {

template <class T>
class DMessageQueueTpl : public DMessageQueue {
 public:
  using Handler = int32_t (T::*)(DMessage* msg);
  static constexpr int32_t kMaxLength = 1024;

  DMessageQueueTpl() : DMessageQueue(kMaxLength) {}

  // Worker only: calls the handler registered for the message's id.
  int32_t OnMessage(DMessage* msg) override {
    auto it = m_handlers.find(msg->GetMsgId());
    if (it == m_handlers.end()) return OnUnhandledMessage(msg);
    return (static_cast<T*>(this)->*(it->second))(msg);
  }
  // Worker only: a message whose id has no handler. Does nothing by default.
  virtual int32_t OnUnhandledMessage(DMessage* /*msg*/) { return 0; }

 protected:
  // The worker ends before the map goes.
  ~DMessageQueueTpl() override {
    StopWorkers();
    m_handlers.clear();
  }

  // T's constructor only, before Start.
  void AddHandler(int32_t msgId, Handler handler) { m_handlers[msgId] = handler; }

 private:
  std::map<int32_t, Handler> m_handlers;
};

}  // namespace orb
