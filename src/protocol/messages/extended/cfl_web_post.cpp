/*
 * Builds the head and, for form posts, the body of a request to a web service. EncodeForm writes
 * each field to a scratch buffer as plain text, then appends it percent-encoded to the message
 * body, and sets the lengths before the framing is built.
 */
#include "protocol/messages/extended/cfl_web_post.h"

#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

namespace {

// Spelled out as ASCII ranges, so the locale cannot let other bytes through.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

void CFLWebPost::WriteHead(CFLMessageRequest& message, const char* path) {
  HTTPRequest& http = message.Http();
  protocol::HTTPTextWriter uri(http.m_uri, HTTPCommon::kUriSize - 1);
  uri.Append("http://").Append(protocol::FieldView(message.m_host)).Append(path);
  http.m_contentType = kHTTPContentCustom;
  protocol::CopyCut(http.m_contentTypeText, kFormContentType);
}

void CFLWebPost::AppendPercentEncoded(protocol::HTTPTextWriter& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    // Without the cast a byte from 0x80 up could be negative and index outside kHex. "&" (0x26)
    // becomes "%26".
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      out.Append(c);
    } else {
      out.Append('%').Append(kHex[byte >> 4]).Append(kHex[byte & 15]);
    }
  }
}

int CFLWebPost::EncodeForm(CFLMessageRequest& message, const char* path, CFLFieldList fields) {
  WriteHead(message, path);
  HTTPRequest& http = message.Http();
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  char value[HTTPCommon::kBodySize + 1];
  for (const CFLField& field : fields) {
    protocol::HTTPTextWriter raw(value, sizeof(value));
    if (!CFLFieldCodec::WriteValue(message, field, raw, false)) return kCFLFailed;
    // The separator goes before every pair but the first, even when a value is empty.
    if (body.Length() > 0) body.Append('&');
    body.Append(field.key).Append('=');
    AppendPercentEncoded(body, std::string_view(raw.Data(), raw.Length()));
  }
  // Overflow is checked once, after the loop; the partial form is then dropped so that it cannot
  // be sent.
  if (!body.Ok()) {
    http.m_bodyLength = 0;
    http.m_body[0] = 0;
    return kCFLFailed;
  }
  http.m_bodyLength = static_cast<int32_t>(body.Length());
  http.m_contentLength = http.m_bodyLength;
  return http.Encode() != nullptr ? kCFLOk : kCFLFailed;
}
