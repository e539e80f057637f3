// The receive side of a server connection: what its stream parser reports.
// Every call runs on the thread that feeds the parser, inside
// CFLStreamParser::InputData; a listener must not feed or reset the parser
// from inside a call.
#pragma once

#include <cstdint>

class CFLMessage;

class ICmdListener {
 public:
  // Codes of onError.
  // No further message could be cut from the buffered data after one was
  // delivered in the same input (more bytes are awaited).
  static constexpr int32_t kErrorMoreAfterMessage = 1;
  // The buffered data would overflow the stream buffer: it was dropped.
  static constexpr int32_t kErrorOverflow = 2;
  // Nothing could be cut in this input (more bytes are awaited), or a whole
  // message was refused by its decoder, or bytes that begin no message were
  // skipped; the stream goes on after them.
  static constexpr int32_t kErrorNoMessage = 3;
  // The framing cannot be trusted (a Content-Length that is not plain digits
  // or above the parser's limit, or no memory for a large body): the parser
  // ignores all further input until it is reset; the connection should be
  // closed.
  static constexpr int32_t kErrorStreamBroken = 4;

  virtual ~ICmdListener() = default;

  // A message whose body is below 8192 bytes. The message is valid for the
  // call; a listener that keeps it takes a reference.
  virtual void OnPdu(int32_t first, int32_t second, CFLMessage* message) = 0;
  // A message with a body of 8192 bytes or more, gathered in full: length
  // bytes at body, followed by a NUL. Both are valid for the call only.
  virtual void OnLargePdu(int32_t first, int32_t second, CFLMessage* message, const char* body,
                          int32_t length) = 0;
  virtual void onError(int32_t first, int32_t second, int32_t code) = 0;
  // A whole message that its class refused (reported kErrorNoMessage too),
  // read framing only: head, correlation header and raw body. A connection
  // can fail the request it answers at once instead of letting it time out.
  // Valid for the call only; the default ignores it.
  virtual void OnRefusedPdu(int32_t first, int32_t second, CFLMessage* framing) {
    (void)first;
    (void)second;
    (void)framing;
  }
};
