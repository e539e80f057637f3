/*
 * Writes and reads a form whose last value is raw bytes. Encode puts the URI, the two numeric
 * pairs and then the data into the HTTP body; Decode walks the stretches between "&" from the
 * front. The numbers have to come before the data, because m_size bounds the copy.
 */
#include "protocol/messages/interserver/cfl_message_notify.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

namespace {

constexpr CFLField kNotifyPairs[] = {
    CFLFieldOf<&CFLMessageNotifyRequest::m_msgtype>("msgtype"),
    CFLFieldOf<&CFLMessageNotifyRequest::m_size>("size"),
};
constexpr std::string_view kDataKey = "data";

}  // namespace

int CFLMessageNotifyRequest::Encode() {
  WriteUri();
  HTTPCommon& http = Http();
  const uint32_t size = std::min(m_size, kDataSize);
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  body.Append("msgtype=").AppendUnsigned(m_msgtype).Append("&size=").AppendUnsigned(size).Append("&data=");
  body.Append(std::string_view(reinterpret_cast<const char*>(m_data), size));
  return CFLFieldCodec::FinishBody(*this, body, kHTTPContentOctetStream);
}

int CFLMessageNotifyRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  const std::string_view form = Http().BodyView();
  size_t start = 0;
  while (start < form.size()) {
    const size_t amp = protocol::FindChar(form, '&', start);
    // An empty stretch, as in "&&", also ends the walk: what is left then begins with "&" and is
    // not taken as data.
    if (amp == std::string_view::npos || amp == start) {
      // The last stretch: the data, or nothing.
      const std::string_view last = form.substr(start);
      if (protocol::StartsWith(last, kDataKey) && last.size() > kDataKey.size()) {
        // The extra one steps over the "=", so "data=ab" gives "ab".
        const std::string_view bytes = last.substr(kDataKey.size() + 1);
        // With size=5 and three bytes left in the body, three are copied.
        const size_t n = std::min<size_t>({bytes.size(), m_size, kDataSize});
        std::memcpy(m_data, bytes.data(), n);
      }
      break;
    }
    CFLFieldCodec::ReadFormPairs(*this, form.substr(start, amp - start), kNotifyPairs);
    start = amp + 1;
  }
  return used;
}
