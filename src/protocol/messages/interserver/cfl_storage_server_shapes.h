// Request shapes of the storage-server messages that no other catalogue
// has: a request written like a result-only answer (XML "useless", no
// request target), and a notice whose XML body the sender places.
#pragma once

#include "protocol/cfl_message_shape.h"

// Root "body" holding "useless", content type 1, an empty request target;
// read strictly ("useless" required).
template <uint32_t Operation>
class CFLXmlResultRequest : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;

  CFLXmlResultRequest() : CFLMessageRequest(Operation) {}
  int Encode() override { return CFLFieldCodec::EncodeXml(*this, kWritten); }
  int Decode(const char* text, int32_t length) override {
    return CFLFieldCodec::DecodeXml(*this, text, length, kRead);
  }

 private:
  static constexpr CFLField kWritten[] = {CFLUselessField()};
  static constexpr CFLField kRead[] = {CFLUselessField(kCFLFieldRequired)};
};

// The request URI, content type 1 and the XML body the sender placed; read
// as framing only.
template <uint32_t Operation>
class CFLXmlNoticeRequest : public CFLFramingRequest<Operation> {
 public:
  int Encode() override {
    this->Http().m_contentType = kHTTPContentXml;
    return this->EncodeUriFraming();
  }
};

// The answer whose XML body the sender placed; read as framing only.
template <uint32_t Operation>
using CFLPresetXmlResponse =
    CFLRoutineResponse<Operation, &CFLMessageResponse::EncodePresetBody, &CFLMessage::DecodeFramingOnly>;
