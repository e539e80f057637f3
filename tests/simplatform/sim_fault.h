// Faults a simulated server plays on demand instead of answering normally.
// A rule matches the requests of one operation (or of every operation) and
// fires on the next `count` of them, or on every one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace simplatform {

enum class SimFault {
  kNone,
  // Closes the connection on the request: no answer goes out.
  kCloseBeforeAnswer,
  // Sends the answer, then closes the connection once it is written.
  kCloseAfterAnswer,
  // Never answers; the connection stays open and keeps reading.
  kStall,
  // Answers after delay_ms.
  kAnswerLate,
  // Sends bytes that are no protocol message in place of the answer.
  kAnswerGarbage,
  // Answers in correct framing with a body that is not well-formed XML.
  kAnswerBadBody,
  // Answers with another request's sequence: that of the last request of
  // operation sequence_of on the same connection, or with sequence_of 0 the
  // request received just before this one (this sequence + 1000 when there
  // is none), so the answer names another request, or none.
  kAnswerWrongSequence,
  // Answers with the HTTP status `status` (reason "Error").
  kAnswerStatus,
  // Sends raw bytes in place of the answer: what `rewrite` makes of the
  // answer's own bytes (head and body as they would have gone out, the
  // request's sequence in them; a null rewrite keeps them). They go
  // `trickle_bytes` at a time with delay_ms between pieces (0: at once);
  // with reset_after the connection then ends with a reset.
  kAnswerRaw,
};

struct SimFaultRule {
  static constexpr uint32_t kAnyOperation = 0;
  static constexpr int32_t kAlways = -1;

  SimFault fault = SimFault::kNone;
  uint32_t operation = kAnyOperation;  // operation code, or every operation
  int32_t count = kAlways;             // requests it still fires on, or kAlways
  int32_t delay_ms = 0;                // kAnswerLate
  int32_t status = 500;                // kAnswerStatus
  uint32_t sequence_of = 0;            // kAnswerWrongSequence
  // kAnswerRaw.
  std::function<std::string(std::string_view answer)> rewrite{};
  int32_t trickle_bytes = 0;
  bool reset_after = false;
};

}  // namespace simplatform
