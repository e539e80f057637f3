/*
 * Carries a CFLOption in the body of an HTTP message, for the request and the response alike.
 * Encode writes the document straight into the body buffer, sets the lengths and content type,
 * then builds the message; Decode parses the framing first and hands the body view to the option.
 */
#include "protocol/messages/extended/cfl_option_message.h"

#include <new>

#include "protocol/cfl_result.h"

namespace {

// The option's document as the message's body, content type 1.
int WriteOptionBody(const CFLOption* option, HTTPCommon& http) {
  if (option == nullptr) return kCFLFailed;
  char* body = reinterpret_cast<char*>(http.m_body);
  // Zero here is what an unnamed option sends, since ToXml then leaves it alone.
  int32_t length = 0;
  size_t whole = 0;
  option->ToXml(body, &length, &whole);
  // A document of exactly 8191 characters passes; one of 8192 is refused.
  if (whole > CFLOption::kXmlSize - 1) {
    body[0] = '\0';
    http.m_bodyLength = 0;
    return kCFLFailed;
  }
  // ToXml wrote nothing, so text from an earlier use of the buffer would otherwise remain.
  if (option->m_name.empty()) body[0] = '\0';
  http.m_bodyLength = length;
  http.m_contentLength = length;
  http.m_contentType = kHTTPContentXml;
  return http.Encode() != nullptr ? kCFLOk : kCFLFailed;
}

}  // namespace

CFLOptionRequest::CFLOptionRequest() : CFLMessageRequest(kOperation), m_option(new (std::nothrow) CFLOption) {}

int CFLOptionRequest::Encode() {
  WriteUri();
  return WriteOptionBody(m_option.get(), Http());
}

int CFLOptionRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  // Every failure of the framing becomes kCFLFailed here, while the response passes the decoder's
  // own negative code on, so its caller can tell a short body from a bad one.
  if (used < 0 || !m_option) return kCFLFailed;
  const std::string_view body = Http().BodyView();
  m_option->FromXml(body.data(), body.size());
  return used;
}

CFLOptionResponse::CFLOptionResponse() : CFLMessageResponse(kOperation), m_option(new (std::nothrow) CFLOption) {}

int CFLOptionResponse::Encode() { return WriteOptionBody(m_option.get(), Http()); }

int CFLOptionResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeFramingOnly(text, length);
  if (used < 0) return used;
  if (!m_option) return kCFLFailed;
  // For a larger body the call still succeeds but leaves the option as it was.
  if (Http().m_contentLength < HTTPCommon::kLargeBodyThreshold) {
    const std::string_view body = Http().BodyView();
    m_option->FromXml(body.data(), body.size());
  }
  return used;
}
