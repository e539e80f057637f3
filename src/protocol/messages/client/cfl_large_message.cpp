#include "protocol/messages/client/cfl_large_message.h"

#include <cstring>
#include <new>
#include <string_view>

#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

using protocol::HTTPTextWriter;

namespace {

// Room for the frame's keys and two decimal numbers around the document.
constexpr size_t kFrameText = 64;

}  // namespace

int CFLLargeBody::Assemble(Parts parts, const std::string& xml) {
  if (parts.dataSize > 0 && parts.data == nullptr) return kCFLFailed;
  const size_t capacity = xml.size() + kFrameText + parts.dataSize + 1;
  std::unique_ptr<char[]> body(new (std::nothrow) char[capacity]());
  if (body == nullptr) return kCFLFailed;
  HTTPTextWriter text(body.get(), capacity);
  text.Append("paramsLen=").AppendUnsigned(xml.size()).Append("&paramsData=").Append(xml);
  text.Append("&size=").AppendUnsigned(parts.dataSize).Append("&data=");
  if (!text.Ok() || text.Room() < static_cast<size_t>(parts.dataSize) + 1) return kCFLFailed;
  const size_t head = text.Length();
  if (parts.dataSize > 0) std::memcpy(body.get() + head, parts.data.get(), parts.dataSize);
  parts.body = std::move(body);
  parts.bodyLength = static_cast<uint32_t>(head + parts.dataSize);
  return kCFLOk;
}

int CFLLargeBody::Split(Parts parts, const char* text, int32_t length, std::string_view* xml) {
  if (text == nullptr || length < 0) return kCFLFailed;
  // A copy of the body with a NUL after it; its length counts the NUL, as
  // the senders of these bodies count it.
  std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
  if (copy == nullptr) return kCFLFailed;
  if (length > 0) std::memcpy(copy.get(), text, static_cast<size_t>(length));
  copy[length] = '\0';
  parts.data.reset();
  parts.dataSize = 0;
  parts.body = std::move(copy);
  parts.bodyLength = static_cast<uint32_t>(length) + 1;

  const std::string_view all(parts.body.get(), static_cast<size_t>(length));
  size_t pos = 0;
  uint32_t xmlLength = 0;
  uint32_t declaredSize = 0;
  *xml = std::string_view();
  while (pos < all.size()) {
    const size_t eq = all.find('=', pos);
    if (eq == std::string_view::npos) return kCFLFailed;
    const std::string_view key = protocol::TrimBlanks(all.substr(pos, eq - pos));
    const size_t value = eq + 1;
    if (key == "data") {
      // The rest of the body; never more than is present.
      const size_t present = all.size() - value;
      const size_t n = declaredSize < present ? declaredSize : present;
      parts.data.reset(new (std::nothrow) uint8_t[n + 1]());
      if (parts.data == nullptr) return kCFLFailed;
      if (n > 0) std::memcpy(parts.data.get(), all.data() + value, n);
      parts.dataSize = static_cast<uint32_t>(n);
      break;
    }
    if (key == "paramsData") {
      // Exactly paramsLen bytes, then "&".
      if (xmlLength >= all.size() - value || all[value + xmlLength] != '&') return kCFLFailed;
      *xml = all.substr(value, xmlLength);
      pos = value + xmlLength + 1;
      continue;
    }
    const size_t amp = all.find('&', value);
    if (amp == std::string_view::npos) return kCFLFailed;
    const std::string_view number = protocol::TrimBlanks(all.substr(value, amp - value));
    if (key == "paramsLen") xmlLength = protocol::ParseUnsigned32(number);
    if (key == "size") declaredSize = protocol::ParseUnsigned32(number);
    pos = amp + 1;
  }
  return kCFLOk;
}

int CFLLargeMessageRequest::Encode() {
  WriteUri();
  HTTPRequest& http = Http();
  http.m_contentType = kHTTPContentOctetStream;
  http.m_contentLength = static_cast<int32_t>(m_largeBodyLength);
  if (m_largeBody != nullptr && m_largeBodyLength < static_cast<uint32_t>(HTTPCommon::kLargeBodyThreshold)) {
    http.SetBody(m_largeBody.get(), static_cast<int32_t>(m_largeBodyLength));
  }
  return EncodeFramingOnly();
}
