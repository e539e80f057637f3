/*
 * Moves a fixed block of records between the message object and the HTTP body as raw bytes, with
 * no keys and no conversion in either direction.
 */
#include "protocol/messages/interserver/cfl_ddns_config_notify.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "protocol/http_text_writer.h"

int CFLDdnsConfigNotifyRequest::Encode() {
  WriteUri();
  HTTPCommon& http = Http();
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  // The explicit length keeps zero bytes inside a record from ending the text early.
  body.Append(std::string_view(reinterpret_cast<const char*>(m_config), sizeof(m_config)));
  return CFLFieldCodec::FinishBody(*this, body, kHTTPContentOctetStream);
}

int CFLDdnsConfigNotifyRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  const std::string_view body = Http().BodyView();
  // A body of 100 bytes gives n = 100 and leaves 172 zero bytes; one of 300 gives n = 272 and the
  // last 28 are ignored.
  const size_t n = std::min(body.size(), sizeof(m_config));
  // Clearing must come before the copy, or a short body would leave old record bytes behind it.
  std::memset(m_config, 0, sizeof(m_config));
  std::memcpy(m_config, body.data(), n);
  return used;
}
