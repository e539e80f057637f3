/*
 * Builds and reads a two-text form by hand, since std::string members have no fixed width for a
 * field table to use. Encoding checks both texts before writing them; decoding lets the base
 * handle the framing, then picks the two keys out of the body.
 */
#include "protocol/messages/interserver/cfl_check_dactylogram.h"

#include <string_view>

#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

namespace {

// Nothing here escapes the texts, so a separator inside one would change the form: an m_envID of
// "a&str=b" would read back as two pairs.
bool FormCanCarry(std::string_view text) { return text.find_first_of("&\r\n") == std::string_view::npos; }

}  // namespace

int CFLCheckDactylogramRequest::Encode() {
  WriteUri();
  HTTPCommon& http = Http();
  // Emptied before the checks, so a refused text leaves no earlier body behind; the URI is already
  // written by then.
  http.m_bodyLength = 0;
  http.m_body[0] = 0;
  if (!FormCanCarry(m_envID) || !FormCanCarry(m_str)) return kCFLBadArgument;
  // The keys and separators take 11 bytes, so the two texts together can have at most kBodySize -
  // 12.
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize - 1);
  body.Append("envID=").Append(m_envID).Append("&str=").Append(m_str);
  if (!body.Ok()) {
    http.m_body[0] = 0;
    return kCFLFailed;
  }
  return CFLFieldCodec::FinishBody(*this, body, kHTTPContentOctetStream);
}

// A key the body lacks leaves its member as it was, and other keys are ignored. When the framing
// fails, neither text is touched.
int CFLCheckDactylogramRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  protocol::ForEachFormPair(Http().BodyView(), [this](std::string_view key, std::string_view value) {
    if (key == "envID") {
      m_envID.assign(value);
    } else if (key == "str") {
      m_str.assign(value);
    }
  });
  return used;
}
