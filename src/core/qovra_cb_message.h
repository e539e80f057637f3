// The header that every command body starts with, and the core callback that
// receives bodies. Text fields are written with orb::DFieldCopy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/d_field_text.h"
#include "core/qovra_codes.h"
#include "qovra/qovra.h"

namespace Qovra {

// Base of every command body. Bodies are made only by the envelope's factory
// (QOVRAMessage), which stamps the command id and the initial kind of the
// catalogue; they are used by one thread at a time, as their envelope is.
class QOVRACBMessage {
 public:
  virtual ~QOVRACBMessage() = default;
  QOVRACBMessage(const QOVRACBMessage&) = delete;
  QOVRACBMessage& operator=(const QOVRACBMessage&) = delete;

  int32_t m_cmdId = 0;                 // QOVRACmdId
  int32_t m_kind = kMsgKindResponse;   // QOVRAMsgKind; Post and Response overwrite it
  int32_t m_seq = 0;                   // request sequence, matches answers to callers
  int32_t m_result = 0;                // QOVRAReplyCode of an answer

 protected:
  QOVRACBMessage() = default;
};

// Registered per interface on the callback module; called on its thread with
// reserved 0, the body and the user value. The result is not used.
typedef int32_t(QOVRA_CALL* QOVRACoreCallback)(int32_t reserved, QOVRACBMessage* body,
                                               void* user);

}  // namespace Qovra
