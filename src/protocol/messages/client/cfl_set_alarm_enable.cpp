/*
 * Puts a short prefix ahead of a borrowed document and sizes the message for both. EncodeBody has
 * to come first for a document to be sent; Encode then copies both parts into the message, or
 * leaves the body empty and announces only their total length.
 */
#include "protocol/messages/client/cfl_set_alarm_enable.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"

namespace {

// The prefix buffer: "size=", ten digits at most, "&xml=".
constexpr size_t kPrefixSize = 1024;

}  // namespace

int CFLSetAlarmEnableRequest::EncodeBody(const uint8_t* xml, uint32_t size) {
  if (xml == nullptr && size != 0) return kCFLFailed;
  // Built in a local and moved into the member last, so a failure keeps the earlier document and
  // prefix together.
  std::unique_ptr<char[]> prefix(new (std::nothrow) char[kPrefixSize]());
  if (prefix == nullptr) return kCFLFailed;
  protocol::HTTPTextWriter text(prefix.get(), kPrefixSize - 1);
  text.Append("size=").AppendUnsigned(size).Append("&xml=");
  if (!text.Ok()) return kCFLFailed;
  m_xml = xml;
  m_size = size;
  m_bodyPrefix = std::move(prefix);
  m_bodyPrefixLength = static_cast<uint32_t>(text.Length());
  return kCFLOk;
}

int CFLSetAlarmEnableRequest::Encode() {
  // Without a document set (a received request sent on) the body goes as
  // it stands.
  if (m_bodyPrefix == nullptr) return EncodePresetBody();
  // Added in 64 bits because two 32-bit lengths could wrap. A 5-byte document has the 11-character
  // prefix "size=5&xml=", so the total is 16.
  const uint64_t total = uint64_t{m_bodyPrefixLength} + m_size;
  if (total > static_cast<uint64_t>(INT32_MAX)) return kCFLFailed;
  HTTPRequest& http = Http();
  if (total < static_cast<uint64_t>(HTTPCommon::kLargeBodyThreshold)) {
    if (m_bodyPrefixLength > 0) std::memcpy(http.m_body, m_bodyPrefix.get(), m_bodyPrefixLength);
    if (m_size > 0) std::memcpy(http.m_body + m_bodyPrefixLength, m_xml, m_size);
    http.m_bodyLength = static_cast<int32_t>(total);
    http.m_body[http.m_bodyLength] = 0;
  } else {
    http.m_bodyLength = 0;
    http.m_body[0] = 0;
  }
  // Counts prefix and document in both cases, even when the body above was left empty.
  http.m_contentLength = static_cast<int32_t>(total);
  return EncodePresetBody();
}
