// The header that every command body starts with, the core callback that
// receives bodies, and the bounded copy into a body's fixed text fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/d_str.h"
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

// Copies text into a fixed field, cut to the field's size less one and
// terminated. A null text leaves the field as it was. Returns the number of
// characters copied.
template <size_t N>
int32_t CopyText(char (&field)[N], const char* text) {
  static_assert(N > 0 && N < 0x7fffffff, "a text field has room for its NUL");
  return orb::DStrCopy(field, text, static_cast<int32_t>(N));
}

}  // namespace Qovra
