// Requests whose body is a form that ends with one document: the class's
// pairs, then "<key>=<document>" as the last pair. The document is the
// caller's bytes as they are (it may hold "&" or "=": nothing follows it
// to be overridden), and the body is delimited by its length, so the
// document travels whole, NUL bytes included. The body is built into a
// buffer of the request's own by EncodeBody, and the server session sends
// it after the framing (content type 5, Content-Length = BodyLength());
// the request's own encoder writes the framing only, without a URI.
//
// A class lists its pairs in kFields and names the document's key in
// kDocumentKey; the document's length travels among the pairs where the
// class lists CFLDocumentLengthField().
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/cfl_message_shape.h"

class CFLDocumentForm {
 public:
  // Replaces the document of the message with a copy of length bytes (a NUL
  // after them); none when text is null or length is 0.
  static void SetData(CFLMessage& message, const char* text, uint32_t length);
  // Builds the body: the pairs, then key=document. 0; -1 when a document
  // length is set without a document (the previous body stays); or
  // CFLFieldCodec::AppendPairs' negative result (a text the form cannot
  // carry, kCFLBadArgument).
  static int Build(CFLMessage& message, CFLFieldList fields, const char* key);
};

// The document's length (the base's data size) as a pair.
constexpr CFLField CFLDocumentLengthField(const char* key) { return CFLFieldOf<&CFLMessage::m_dataSize>(key); }

template <class Derived, uint32_t Operation>
class CFLDocumentRequest : public CFLFramingRequest<Operation> {
 public:
  void SetData(const char* text, uint32_t length) { CFLDocumentForm::SetData(*this, text, length); }
  int EncodeBody() { return CFLDocumentForm::Build(*this, Derived::kFields, Derived::kDocumentKey); }

  std::string_view Document() const { return View(this->m_data, this->m_dataSize); }
  // The body EncodeBody built (not NUL-terminated for the sender).
  const char* Body() const { return reinterpret_cast<const char*>(this->m_data2.get()); }
  uint32_t BodyLength() const { return this->m_data2Size; }

 protected:
  using Self = Derived;

 private:
  static std::string_view View(const std::unique_ptr<uint8_t[]>& bytes, uint32_t size) {
    return bytes ? std::string_view(reinterpret_cast<const char*>(bytes.get()), size) : std::string_view();
  }
};
