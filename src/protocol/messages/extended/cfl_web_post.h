// Posts to the web management service of a cascaded platform: an ordinary
// web server, addressed by a fixed "/admin/..." path on the host with no
// port, with the web form content type. Most bodies are the sender's; the
// few this library writes percent-encode their values, as a web server
// decodes them, so that "&", "=", "%" or "+" in a code cannot add or
// change a field. The answers keep the first 15 characters of their body.
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"

namespace protocol {
class HTTPTextWriter;
}

class CFLWebPost {
 public:
  static constexpr char kFormContentType[] = "application/x-www-form-urlencoded;charset=UTF-8";

  // The request URI "http://<host><path>" and the form content type.
  static void WriteHead(CFLMessageRequest& message, const char* path);
  // WriteHead, then the fields' pairs with their values percent-encoded,
  // Content-Length, framing. 0, or -1 when the form does not fit.
  static int EncodeForm(CFLMessageRequest& message, const char* path, CFLFieldList fields);
  // Appends text percent-encoded: letters, digits and "-._~" as they are,
  // every other byte as "%XX".
  static void AppendPercentEncoded(protocol::HTTPTextWriter& out, std::string_view text);
};

// A post whose body the sender places (Content-Length 0 takes the body
// text's length).
template <uint32_t Operation, const char* Path>
class CFLWebPresetRequest : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;

  CFLWebPresetRequest() : CFLMessageRequest(Operation) {}
  int Encode() override {
    CFLWebPost::WriteHead(*this, Path);
    return EncodeFramingOnly();
  }
  int Decode(const char* text, int32_t length) override { return DecodeRaw(text, length); }
};

// A post whose body is the form of Derived::kFields; read raw.
template <class Derived, uint32_t Operation, const char* Path>
class CFLWebFormRequest : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;

  CFLWebFormRequest() : CFLMessageRequest(Operation) {}
  int Encode() override { return CFLWebPost::EncodeForm(*this, Path, Derived::kFields); }
  int Decode(const char* text, int32_t length) override { return DecodeRaw(text, length); }

 protected:
  using Self = Derived;
};

// The answer of a post: framing, and the body's first 15 characters as its
// result.
template <uint32_t Operation>
class CFLWebResultResponse : public CFLMessageResponse {
 public:
  static constexpr uint32_t kOperation = Operation;
  static constexpr uint32_t kAlsoServes = Operation;

  char m_result[16] = {};

  CFLWebResultResponse() : CFLMessageResponse(Operation) {}
  int Encode() override { return EncodeFramingOnly(); }
  // Framing and a complete body (-1 otherwise). The bytes used.
  int Decode(const char* text, int32_t length) override;
};

template <uint32_t Operation>
int CFLWebResultResponse<Operation>::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return used;
  const std::string_view body = Http().BodyView();
  const size_t n = body.size() < sizeof(m_result) - 1 ? body.size() : sizeof(m_result) - 1;
  for (size_t i = 0; i < sizeof(m_result); ++i) m_result[i] = i < n ? body[i] : '\0';
  return used;
}
