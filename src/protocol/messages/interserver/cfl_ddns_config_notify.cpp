#include "protocol/messages/interserver/cfl_ddns_config_notify.h"

#include <algorithm>
#include <cstring>

int CFLDdnsConfigNotifyRequest::Encode() {
  WriteUri();
  HTTPCommon& http = Http();
  static_assert(sizeof(m_config) <= static_cast<size_t>(HTTPCommon::kBodySize), "the records fit the body");
  std::memcpy(http.m_body, m_config, sizeof(m_config));
  http.m_bodyLength = static_cast<int32_t>(sizeof(m_config));
  http.m_contentLength = http.m_bodyLength;
  http.m_contentType = kHTTPContentOctetStream;
  return http.Encode() != nullptr ? kCFLOk : kCFLFailed;
}

int CFLDdnsConfigNotifyRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  const std::string_view body = Http().BodyView();
  const size_t n = std::min(body.size(), sizeof(m_config));
  std::memset(m_config, 0, sizeof(m_config));
  std::memcpy(m_config, body.data(), n);
  return used;
}
