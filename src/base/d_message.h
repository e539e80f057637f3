// The unit a message queue carries: a counted object with an id that
// DMessageQueueTpl dispatches on.
#pragma once

#include <cstdint>

#include "base/d_ref_obj.h"

namespace orb {

class DMessage : public DRefObj {
 public:
  // Every message class sets its id in its constructor.
  explicit DMessage(int32_t msgId = 0) : m_msgId(msgId) {}

  int32_t GetMsgId() const { return m_msgId; }

 protected:
  ~DMessage() override = default;

  int32_t m_msgId;
};

}  // namespace orb
