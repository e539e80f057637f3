// Builds message objects through the operation table: a request or a
// response of an operation code, and a received message of a scanned frame.
#pragma once

#include <cstdint>

class CFLMessage;
class CFLMessageRequest;
class CFLMessageResponse;
struct CFLFrame;

class CFLMessageFactory {
 public:
  // A new, empty message of the code's row (count 0); null when no row
  // among 1 to 280 has the code, its class is not part of the library, or
  // memory ran out.
  static CFLMessageRequest* CreateRequest(uint32_t code);
  static CFLMessageResponse* CreateResponse(uint32_t code);
  // The message of a scanned frame, decoded from text (length bytes: the
  // head and the body bytes at hand). The class comes from the frame's
  // operation, the unknown-packet class of that side when the operation has
  // none (its operation code then reads 0). Null when the decoder refuses
  // the text (*used = its result) or the decoded operation or
  // Content-Length differs from the frame's (*used = -1). With framingOnly the class's own decoder is not
  // run: the head and correlation header are read and the body is copied.
  static CFLMessage* Build(const char* text, int32_t length, const CFLFrame& frame, int32_t* used,
                           bool framingOnly = false);
};
