#include "protocol/messages/client/cfl_cu_login.h"

#include <string>

#include "protocol/cfl_result.h"
#include "protocol/text_scan.h"
#include "protocol/xml_helper.h"

int CFLCULoginResponse::Encode() {
  XmlHelper xml;
  // The texts as NUL-terminated copies: a field filled to its last byte has
  // no NUL of its own.
  xml.SetString("sessionkey", std::string(protocol::FieldView(m_sessionkey)).c_str());
  xml.SetInt("time", m_time);
  xml.SetUInt("id", m_id);
  xml.SetUInt("expires", m_expires);
  xml.SetString("addr", std::string(protocol::FieldView(m_addr)).c_str());
  xml.SetString("alias", std::string(protocol::FieldView(m_alias)).c_str());
  xml.SetString("version", std::string(protocol::FieldView(m_version)).c_str());
  xml.SetInt("level", m_level);
  // One byte more than a body holds: Serialize cuts at size-1 characters,
  // so a result of kBodySize means the document did not fit, and a cut
  // document is not sent.
  char text[HTTPCommon::kBodySize + 1];
  const int length = xml.Serialize(text, static_cast<int32_t>(sizeof(text)));
  if (length <= 0 || length >= HTTPCommon::kBodySize) return kCFLFailed;
  HTTPResponse& http = Http();
  if (http.SetBody(text, length) != 0) return kCFLFailed;
  http.m_contentLength = length;
  return EncodePresetBody();
}
