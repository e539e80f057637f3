// The envelope of every request, answer and notice between the interfaces,
// the modules and the callback module: a command body chosen by command id,
// and the reply route, the stack of queues the answer travels back through.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/d_message.h"
#include "base/d_message_queue.h"
#include "base/d_ref_obj.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// Last in, first out: a module that passes a request on pushes itself; each
// answer pops the queue it goes to.
using QOVRAMsgRoute = std::vector<orb::DRef<orb::DMessageQueue>>;

// Used by one thread at a time: the sender until a post succeeds, then the
// worker of the queue it was posted to.
class QOVRAMessage : public orb::DMessage {
 public:
  // The factory: the body is the catalogue's class for cmdId, or null for an
  // id outside the catalogue (or when memory runs out). The route is empty.
  explicit QOVRAMessage(int32_t cmdId);
  // The same, held: null when memory runs out.
  static orb::DRef<QOVRAMessage> Create(int32_t cmdId);

  // Any thread. Sends msg to target. With clearRoute the route is emptied
  // first. A reply queue makes it a request (kind 0) answered back to that
  // queue; without one it is a notice (kind 2). Returns the post's result: 0,
  // -1 for a null target or message, no body or a target not running, -2 for
  // a full target. A refused post takes the reply queue off the route again;
  // the caller keeps its own reference in every case.
  static int32_t Post(QOVRAMessage* msg, orb::DMessageQueue* target,
                      orb::DMessageQueue* reply, bool clearRoute);
  // The worker that holds msg. Answers it: pops the last queue of the route,
  // stores result and kind 1 in the body and posts it there. With an empty
  // route (a notice) the answer goes nowhere. A queue that refuses it (not
  // running, or full) is passed over: the answer goes to the next queue
  // down the route, a result of 0 turned into kReplyNotHandled.
  static void Response(QOVRAMessage* msg, int32_t result);

  QOVRACBMessage* GetBody() const { return m_body.get(); }
  // The body as T, or null when it is of another class (or absent).
  template <class T>
  T* GetBodyAs() const {
    return dynamic_cast<T*>(m_body.get());
  }
  const QOVRAMsgRoute& GetRoute() const { return m_route; }
  // Takes the last queue off the route while it is queue (a module dropping
  // itself before it answers on behalf of the others).
  void PopRouteWhile(const orb::DMessageQueue* queue);

 protected:
  ~QOVRAMessage() override;

 private:
  std::unique_ptr<QOVRACBMessage> m_body;
  QOVRAMsgRoute m_route;
};

}  // namespace Qovra
