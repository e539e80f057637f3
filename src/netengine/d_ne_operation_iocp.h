// One started operation of the completion-port back end. The completion
// port's record comes first, so a completion hands back the operation. It
// is owned by whoever posts it until the port takes it, by the port until
// its completion, then by the worker that dequeues it, which posts it again
// or deletes it.
#pragma once

#include <cstdint>

#include "base/d_buffer.h"
#include "base/d_ref_obj.h"
#include "platform/completion_port.h"

namespace orb {

enum DNEOperationType : int32_t {
  kNEOpSend = 0,
  kNEOpRecv = 1,
  kNEOpAccept = 2,
  kNEOpConnect = 3,
};

struct DNEOperationIOCP : platform::CompletionOperation {
  explicit DNEOperationIOCP(int32_t type) : m_type(type) {}
  ~DNEOperationIOCP() {
    // An accepted socket nobody took.
    if (accepted != platform::kInvalidSocket) platform::SocketClose(accepted);
  }
  DNEOperationIOCP(const DNEOperationIOCP&) = delete;
  DNEOperationIOCP& operator=(const DNEOperationIOCP&) = delete;

  // Points the port's buffer at m_buffer: its whole capacity for a receive,
  // its bytes for a send.
  void AimAtBuffer(bool wholeCapacity) {
    buffer = m_buffer ? m_buffer->GetData() : nullptr;
    length = !m_buffer ? 0 : (wholeCapacity ? m_buffer->GetCapacity() : m_buffer->GetSize());
  }

  int32_t m_type;
  DRef<DBuffer> m_buffer;
  int32_t m_acceptedSid = -1;  // accept: the id reserved for the connection
};

}  // namespace orb
