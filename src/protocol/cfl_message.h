// The protocol message base: correlation data (version, unit, operation,
// session, sequence, id) around one embedded HTTP text message. Requests
// embed an HTTPRequest and add the server address of the request URI;
// responses embed an HTTPResponse. The embedded message forwards its
// extension header lines to the correlation-header reader and writer here.
//
// Concrete classes are declared as cfl_message_shape.h shows. The shared
// encode and decode routines below are public so that a class can name the
// one it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "axapi/ax_i_add_ref_able.h"
#include "protocol/cfl_field.h"
#include "protocol/http_common.h"

class CFLMessageResponse;
struct CFLAsynchHeader;

class CFLMessage : public AX_IAddRefAble {
 public:
  static constexpr int kMsgTypeRequest = 1;
  static constexpr int kMsgTypeResponse = 2;

  // Builds the whole message into the output area of the embedded text
  // message. 0, or a negative code (cfl_result.h). The base writes the
  // framing only (EncodeFramingOnly).
  virtual int Encode();
  // 1 for every request class, 2 for every response class.
  virtual int GetMsgType() const = 0;
  // Reads one whole received message of length bytes (no NUL needed after
  // it). The bytes used, or a negative code. The base reads the framing only
  // (DecodeFramingOnly).
  virtual int Decode(const char* text, int32_t length);
  // Reads a correlation line into the fields it carries. 0, or -1 when the
  // line is not one.
  virtual int ParseAsynchHeader(const char* line);
  // Takes the values a read correlation line carried, as ParseAsynchHeader
  // does once it has read one.
  void ApplyAsynchHeader(const CFLAsynchHeader& header);
  // Appends the correlation line. 0.
  virtual int EncodeAsynchHeader(protocol::HTTPTextWriter& out);

  HTTPCommon& Http() { return *m_text; }
  const HTTPCommon& Http() const { return *m_text; }

  // Messages are some 20 KB each and made and dropped at the rate they
  // arrive; each thread keeps the blocks of a few it dropped for the next
  // ones of the same size instead of returning them to the heap.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* block, size_t size) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;
  static void operator delete(void*, void*) noexcept {}

  // The name of the operation code ("invalidOperation" when no row has it),
  // copied cut to size-1 characters. 0.
  int GetOperationName(char* out, size_t size) const;
  const char* OperationName() const;
  // Operation = the code of the row named so (case-sensitive), or 0.
  void SetOperationByName(std::string_view name);
  // The unit's name ("UnKnown" for 103 and above), cut to size-1. 0.
  int GetUnitName(char* out, size_t size) const;
  // Unit = the first entry of that name, or 0.
  void SetUnitByName(std::string_view name);

  // The answer object for a received request: the response class of the
  // request's operation, or the unknown-packet response when the operation
  // has none, carrying the request's version, unit, operation, session,
  // sequence and id, status 200 "OK". Count 0; null only without memory.
  static CFLMessageResponse* CreateResponse(const CFLMessage& request);
  // Builds and decodes the message at the front of text (length bytes, the
  // whole message or at least its head and first body bytes). The class is
  // chosen by the operation named in the correlation header, which the
  // decoder reads too; a message whose decoded operation differs from the
  // one its class was chosen for is refused, so no class ever carries
  // another class's code. An operation without a class of that side becomes
  // the unknown-packet class with operation 0. Null when the text holds no
  // whole head or does not begin with "HTTP", "GET" or "POST" (*used
  // untouched), or when the class decoder refuses it (*used = its result).
  static CFLMessage* ParseMessage(const char* text, int32_t length, int32_t* used);

  // Shared routines.
  // HTTPCommon::Encode of the text message as the caller left it. 0 or -1.
  int EncodeFramingOnly();
  // HTTPCommon::Decode; -1 when it fails; -2 while the body is shorter than
  // a Content-Length below 8192; else the bytes used (for a Content-Length
  // of 8192 or more, the head and the first body bytes).
  int DecodeFramingOnly(const char* text, int32_t length);
  // As DecodeFramingOnly, but -1 for any body shorter than its
  // Content-Length (so always for one above 8192). The body stays raw.
  int DecodeRaw(const char* text, int32_t length);
  // HTTPCommon::Decode's result unchanged, the body length not compared.
  int DecodeRawUnchecked(const char* text, int32_t length);

  char m_version[16];
  uint32_t m_unit = 0;  // index into CFLUnitNameTable
  uint32_t m_operation;
  uint32_t m_session = 0;
  uint32_t m_sequence = 0;
  uint32_t m_id = 0;
  // Data blocks a class owns (freed with the message).
  std::unique_ptr<uint8_t[]> m_data;
  uint32_t m_dataSize = 0;
  // Travels as the "useless" key or element of many bodies; at most 3
  // characters.
  char m_useless[4] = {};
  std::unique_ptr<uint8_t[]> m_data2;
  uint32_t m_data2Size = 0;

 protected:
  explicit CFLMessage(uint32_t operation);
  ~CFLMessage() override;
  // The derived class hands over its embedded text message.
  void BindText(HTTPCommon* text) { m_text = text; }

 private:
  HTTPCommon* m_text = nullptr;
};

// The text message embedded in a protocol message: its extension header
// lines are the owner's correlation header.
template <class HttpT>
class CFLEmbeddedText final : public HttpT {
 public:
  explicit CFLEmbeddedText(CFLMessage* owner) : m_owner(owner) {}
  int ParseExtHeader(const char* line) override { return m_owner->ParseAsynchHeader(line); }
  int EncodeExtHeader(protocol::HTTPTextWriter& out) override { return m_owner->EncodeAsynchHeader(out); }

 private:
  CFLMessage* m_owner;
};

class CFLMessageRequest : public CFLMessage {
 public:
  int GetMsgType() const override { return kMsgTypeRequest; }

  HTTPRequest& Http() { return m_http; }
  const HTTPRequest& Http() const { return m_http; }

  // Writes the request URI "http://<host>:<port>/<operation name>".
  void WriteUri();
  // The request URI, then the framing with the content type and body the
  // caller set. 0 or -1.
  int EncodeUriFraming();
  // Request URI, content type 5, Content-Length = length of the body text
  // the caller placed (0 without one). 0 or -1.
  int EncodePresetForm();
  // Request URI, content type 5, the body and Content-Length the caller set
  // (Content-Length 0 becomes the length of the body text). 0 or -1.
  int EncodePresetBody();
  // Request URI and the single pair "useless=<useless text>". 0, -1, or
  // kCFLBadArgument when the text holds "&", CR or LF.
  int EncodeUselessOnly();
  // Framing and a complete body (-1 otherwise); when the body holds
  // "useless" anywhere, the text after its first "=" (63 characters at
  // most), trimmed, gives the useless text. The bytes used.
  int DecodeUselessOnly(const char* text, int32_t length);
  // The single-pair reading of those bodies: when the decoded body holds
  // word anywhere, the text after its first "=" (63 characters at most),
  // trimmed. False otherwise.
  bool FirstValueWhenBodyHolds(std::string_view word, std::string_view* value) const;
  // A request written like a result-only answer: the XML "body" holding
  // "useless", content type 1, no URI (the receiver goes by the correlation
  // line). 0 or -1.
  int EncodeResultOnly();
  // Reads it; root "body" and "useless" required.
  int DecodeResultOnly(const char* text, int32_t length);

  char m_host[64] = {};
  uint32_t m_port = 0;

 protected:
  explicit CFLMessageRequest(uint32_t operation);

 private:
  CFLEmbeddedText<HTTPRequest> m_http{this};
};

class CFLMessageResponse : public CFLMessage {
 public:
  int GetMsgType() const override { return kMsgTypeResponse; }

  HTTPResponse& Http() { return m_http; }
  const HTTPResponse& Http() const { return m_http; }

  // XML answer whose root "body" holds only "useless". 0 or -1.
  int EncodeResultOnly();
  // Reads that answer; root "body" and "useless" required.
  int DecodeResultOnly(const char* text, int32_t length);
  // The same with "useless" optional.
  int DecodeResultLenient(const char* text, int32_t length);
  // As DecodeResultOnly, but -2 while a body below 8192 bytes has not fully
  // arrived; for a Content-Length of 8192 or more it reads the body bytes
  // the message holds.
  int DecodeResultAwaiting(const char* text, int32_t length);
  // Content type 1 and the framing of the body the caller set. 0 or -1.
  int EncodePresetBody();

 protected:
  explicit CFLMessageResponse(uint32_t operation);

 private:
  CFLEmbeddedText<HTTPResponse> m_http{this};
};
