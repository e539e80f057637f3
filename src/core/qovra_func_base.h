// The base of the functional interfaces: the type and callback registration
// every interface has, what an interface needs of its entity, and the
// sending pattern of every operation that posts a request.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/d_message_queue.h"
#include "base/d_ref_obj.h"
#include "core/qovra_cb_message.h"
#include "core/qovra_codes.h"
#include "core/qovra_message.h"

namespace Qovra {

class IQOVRAFuncBase {
 public:
  virtual ~IQOVRAFuncBase() = default;

  // The interface's QOVRAFuncType.
  virtual int32_t GetType() const = 0;
  // Any thread. Registers cb with user for this interface's callback
  // category: 0, or -1 for a pair already registered.
  virtual int32_t SetCallback(QOVRACoreCallback cb, void* user) = 0;
  // Any thread. Removes the pair; once it returns, no further call of it
  // starts. 0, or -1 when the pair is not registered.
  virtual int32_t RemoveCallback(QOVRACoreCallback cb, void* user) = 0;
};

// The entity as its functional interfaces see it. The entity outlives them.
class IQOVRAFuncEntity {
 public:
  // The create type under which interfaces send their requests.
  static constexpr int32_t kCreateTypePlatform = 1;

  // Any thread: the next request sequence (an atomic increment; the first
  // is 1).
  virtual int32_t NextRequestSeq() = 0;
  virtual int32_t GetCreateType() const = 0;
  // Any thread, without a lock: the management-server module's logged-in
  // flag.
  virtual bool IsCmsLoggedIn() const = 0;
  // The callback module: the reply queue of every request; null when none.
  virtual orb::DMessageQueue* GetCallbackQueue() = 0;
  // Any thread. Registration on the callback module for interface type type
  // (MsgCallbackModule::RegisterCallback and UnregisterCallback).
  virtual int32_t RegisterCallback(int32_t type, QOVRACoreCallback cb, void* user) = 0;
  virtual int32_t UnregisterCallback(int32_t type, QOVRACoreCallback cb, void* user) = 0;

 protected:
  ~IQOVRAFuncEntity() = default;
};

// Implements registration for the abstract interface I; the concrete
// interface derives from it and adds GetType and its operations. The object
// holds only its entity pointer and keeps no state.
template <class I>
class QOVRAFuncBaseImp : public I {
  static_assert(std::is_base_of<IQOVRAFuncBase, I>::value, "I is a functional interface");

 public:
  explicit QOVRAFuncBaseImp(IQOVRAFuncEntity* entity) : m_entity(entity) {}

  int32_t SetCallback(QOVRACoreCallback cb, void* user) override {
    return m_entity->RegisterCallback(this->GetType(), cb, user);
  }
  int32_t RemoveCallback(QOVRACoreCallback cb, void* user) override {
    return m_entity->UnregisterCallback(this->GetType(), cb, user);
  }

 protected:
  // Which create types an operation sends under.
  enum SendRule : int32_t {
    kPlatformOnly,   // only under create type 1; the usual rule
    kAnyCreateType,  // whatever the create type
  };

  // The logged-in precheck: an entity of create type 1 whose management
  // server is not logged in sends nothing.
  bool IsLoginMissing() const {
    return m_entity->GetCreateType() == IQOVRAFuncEntity::kCreateTypePlatform &&
           !m_entity->IsCmsLoggedIn();
  }

  // The envelope for cmdId with its body as Body in body; null (and body
  // null) when the command has no body of that class or memory runs out.
  template <class Body>
  static orb::DRef<QOVRAMessage> NewRequest(int32_t cmdId, Body*& body) {
    orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(cmdId);
    body = msg ? msg->GetBodyAs<Body>() : nullptr;
    if (body == nullptr) msg = nullptr;
    return msg;
  }

  // The last steps of the sending pattern, once the body is filled: stamps
  // the next request sequence and posts msg to target as a request answered
  // to the callback module. Returns the sequence, or -1 when nothing is
  // sent: a create type the rule does not send under, no body or callback
  // module, or a post that target refuses (not running or full), for which
  // no answer would ever come.
  int32_t SendRequest(QOVRAMessage* msg, orb::DMessageQueue* target,
                      SendRule rule = kPlatformOnly) {
    if (msg == nullptr || msg->GetBody() == nullptr) return -1;
    if (rule == kPlatformOnly &&
        m_entity->GetCreateType() != IQOVRAFuncEntity::kCreateTypePlatform)
      return -1;
    orb::DMessageQueue* reply = m_entity->GetCallbackQueue();
    if (reply == nullptr) return -1;
    const int32_t seq = m_entity->NextRequestSeq();
    msg->GetBody()->m_seq = seq;
    msg->GetBody()->m_kind = kMsgKindRequest;
    if (QOVRAMessage::Post(msg, target, reply, false) != orb::DMessageQueue::kOk) return -1;
    return seq;
  }

  IQOVRAFuncEntity* const m_entity;
};

}  // namespace Qovra
