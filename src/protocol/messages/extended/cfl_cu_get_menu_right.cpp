/*
 * Turns the list of menu types into an XML body and back. Encode serialises straight into the
 * message's body buffer, so lengths and content type must be set before http.Encode runs.
 */
#include "protocol/messages/extended/cfl_cu_get_menu_right.h"

#include "protocol/cfl_result.h"
#include "protocol/xml_helper.h"

int CFLCUGetMenuRightResponse::Encode() {
  XmlHelper xml;
  for (int32_t type : m_types) xml.SetInt("type", type);
  HTTPResponse& http = Http();
  char* body = reinterpret_cast<char*>(http.m_body);
  // A result of kBodySize - 1 or more is taken as cut, so a document that just fills the buffer is
  // refused too.
  const int length = xml.Serialize(body, HTTPCommon::kBodySize);
  // A cut document would drop menus without a word.
  if (length >= HTTPCommon::kBodySize - 1) {
    body[0] = '\0';
    http.m_bodyLength = 0;
    return kCFLFailed;
  }
  http.m_bodyLength = length;
  http.m_contentLength = length;
  http.m_contentType = kHTTPContentXml;
  return http.Encode() != nullptr ? kCFLOk : kCFLFailed;
}

int CFLCUGetMenuRightResponse::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  // Cleared only once the framing has passed: a failed decode keeps the old list.
  m_types.clear();
  XmlHelper xml;
  const std::string_view body = Http().BodyView();
  if (xml.Parse(body.data(), static_cast<int32_t>(body.size())) == 0) xml.GetIntList(m_types);
  return used;
}
