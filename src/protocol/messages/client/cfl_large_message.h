// Messages whose parameters travel as an XML document (root "Params")
// beside an optional block of raw bytes, in a body that may pass the 8192
// bytes of a text message:
//   paramsLen=<xml length>&paramsData=<xml>&size=<n>&data=<n raw bytes>
// A class derives from CFLLargeRequest<code> or CFLLargeResponse<code> and
// overrides EncodeParams and DecodeParams to write and read its values
// under "Params" through the stream.
//
// The document is delimited by its length, not by the next "&", so a text
// holding "&amp;" reads back whole. Lengths in a received body are checked
// against the bytes present before anything is read or copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/cfl_message.h"
#include "protocol/xml_stream.h"

// The body codec of the large messages, shared by the request and answer
// sides.
class CFLLargeBody {
 public:
  // The fields a large message adds to its base.
  struct Parts {
    uint32_t& dataSize;
    std::unique_ptr<uint8_t[]>& data;
    std::unique_ptr<char[]>& body;
    uint32_t& bodyLength;
  };
  // Writes the parameters through writeParams(stream) under "Params" and
  // builds the body from them and the data. 0; writeParams' negative result
  // (the body unchanged); -1 when the document cannot be built, or data
  // size is set without data.
  template <class WriteParams>
  static int Build(Parts parts, WriteParams&& writeParams);
  // Reads a received body (length bytes, no NUL needed) into the parts and
  // the parameters through readParams(stream), positioned on "Params". 0;
  // -1 for a null body or a malformed frame (a missing "&", a paramsLen
  // past the bytes left); -2 when the document cannot be read; readParams'
  // negative result. The data size becomes the number of bytes present.
  template <class ReadParams>
  static int Parse(Parts parts, const char* text, int32_t length, ReadParams&& readParams);

 private:
  static int Assemble(Parts parts, const std::string& xml);
  // Splits the frame: the document and the data bytes present. 0 or -1.
  static int Split(Parts parts, const char* text, int32_t length, std::string_view* xml);
};

template <class Base>
class CFLLargeMessage : public Base {
 public:
  uint32_t m_largeDataSize = 0;
  std::unique_ptr<uint8_t[]> m_largeData;
  std::unique_ptr<char[]> m_largeBody;  // followed by a NUL
  uint32_t m_largeBodyLength = 0;

  // Writes the class's values under "Params". 0, or a negative code.
  virtual int EncodeParams(XmlStream& stream) {
    (void)stream;
    return 0;
  }
  // Reads them back from "Params" (the stream's current node). 0, or a
  // negative code; what the stream throws is caught by the caller.
  virtual int DecodeParams(XmlStream& stream) {
    (void)stream;
    return 0;
  }

  // Builds m_largeBody from the parameters and the data (CFLLargeBody::Build).
  int EncodeBody() {
    return CFLLargeBody::Build(LargeParts(), [this](XmlStream& stream) { return EncodeParams(stream); });
  }
  // Reads a received body (CFLLargeBody::Parse).
  int DecodeBody(const char* body, int32_t length) {
    return CFLLargeBody::Parse(LargeParts(), body, length,
                               [this](XmlStream& stream) { return DecodeParams(stream); });
  }

 protected:
  explicit CFLLargeMessage(uint32_t operation) : Base(operation) {}

 private:
  CFLLargeBody::Parts LargeParts() { return {m_largeDataSize, m_largeData, m_largeBody, m_largeBodyLength}; }
};

class CFLLargeMessageRequest : public CFLLargeMessage<CFLMessageRequest> {
 public:
  // Request URI, content type 5, Content-Length = the large body's length.
  // A body below 8192 bytes is copied into the message so the output holds
  // it whole; a longer one the sender sends after the head. 0 or -1.
  int Encode() override;

 protected:
  explicit CFLLargeMessageRequest(uint32_t operation) : CFLLargeMessage(operation) {}
};

// Answers are written and read by the framing only; their bodies go
// through EncodeBody and DecodeBody.
class CFLLargeMessageResponse : public CFLLargeMessage<CFLMessageResponse> {
 protected:
  explicit CFLLargeMessageResponse(uint32_t operation) : CFLLargeMessage(operation) {}
};

// The bases of the concrete large classes.
template <uint32_t Operation>
class CFLLargeRequest : public CFLLargeMessageRequest {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;
  CFLLargeRequest() : CFLLargeMessageRequest(Operation) {}
};

template <uint32_t Operation>
class CFLLargeResponse : public CFLLargeMessageResponse {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;
  CFLLargeResponse() : CFLLargeMessageResponse(Operation) {}
};

template <class WriteParams>
int CFLLargeBody::Build(Parts parts, WriteParams&& writeParams) {
  std::string xml;
  try {
    XmlStream stream;
    stream.Create("1.0", "UTF-8", "");
    stream.AddNode("Params");
    const int result = writeParams(stream);
    if (result < 0) return result;
    stream.PopNode();
    stream.saveString(xml);
  } catch (...) {
    return -1;
  }
  return Assemble(parts, xml);
}

template <class ReadParams>
int CFLLargeBody::Parse(Parts parts, const char* text, int32_t length, ReadParams&& readParams) {
  std::string_view xml;
  if (Split(parts, text, length, &xml) != 0) return -1;
  try {
    XmlStream stream;
    stream.loadString(xml);
    stream.EnterNode("Params");
    const int result = readParams(stream);
    if (result < 0) return result;
    stream.PopNode();
  } catch (...) {
    return -2;
  }
  return 0;
}
