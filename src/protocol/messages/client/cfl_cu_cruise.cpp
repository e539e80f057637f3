#include "protocol/messages/client/cfl_cu_cruise.h"

#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

int CFLCULoadCruiseResponse::Encode() {
  HTTPResponse& http = Http();
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  body.Append("xml=").Append(protocol::FieldView(m_xml));
  if (!body.Ok()) return kCFLFailed;
  http.m_bodyLength = static_cast<int32_t>(body.Length());
  http.m_body[http.m_bodyLength] = 0;
  http.m_contentLength = http.m_bodyLength;
  http.m_contentType = kHTTPContentNone;
  http.m_contentTypeText[0] = '\0';
  return EncodeFramingOnly();
}

int CFLCULoadCruiseResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  const std::string_view body = Http().BodyView();
  const char* document = nullptr;
  protocol::ForEachFormPair(body, [&](std::string_view key, std::string_view value) {
    if (document == nullptr && key == "xml") document = value.data();
  });
  if (document != nullptr) {
    protocol::CopyCut(
        m_xml, protocol::TrimBlanks(body.substr(static_cast<size_t>(document - body.data()))));
  }
  return used;
}
