/*
 * Handles a form with a repeated key in its middle. Encode appends kFields, one AlarmID pair for
 * each list entry and then kLastField, carrying one result through the steps; Decode runs both
 * tables over the whole body and collects the ids in a further pass.
 */
#include "protocol/messages/interserver/cfl_record_file_notify.h"

#include <string_view>

#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

namespace {

constexpr std::string_view kAlarmIdKey = "AlarmID";

std::string_view AlarmIdView(std::string_view id) {
  // substr stops at the end of the text, so shorter ids stay whole.
  return id.substr(0, CFLFunRecordFileNotifyRequest::kAlarmIdMax);
}

}  // namespace

int CFLFunRecordFileNotifyRequest::Encode() {
  WriteUri();
  HTTPCommon& http = Http();
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  int result = CFLFieldCodec::AppendPairs(*this, kFields, body);
  for (const std::string& id : m_AlarmID) {
    if (result != kCFLOk) break;
    const std::string_view cut = AlarmIdView(id);
    // Only the part that travels is checked: an "&" at index 70 is cut off and does no harm.
    if (cut.find_first_of("&\r\n") != std::string_view::npos) result = kCFLBadArgument;
    body.Append('&').Append(kAlarmIdKey).Append('=').Append(cut);
  }
  if (result == kCFLOk) result = CFLFieldCodec::AppendPairs(*this, kLastField, body);
  // Empties the body so that a half-written form cannot be sent.
  if (result != kCFLOk) {
    http.m_bodyLength = 0;
    http.m_body[0] = 0;
    return result;
  }
  return CFLFieldCodec::FinishBody(*this, body, kHTTPContentOctetStream);
}

int CFLFunRecordFileNotifyRequest::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  // Cleared only after the framing is accepted; a failed DecodeRaw leaves the old list.
  m_AlarmID.clear();
  const std::string_view form = Http().BodyView();
  CFLFieldCodec::ReadFormPairs(*this, form, kFields);
  CFLFieldCodec::ReadFormPairs(*this, form, kLastField);
  protocol::ForEachFormPair(form, [this](std::string_view key, std::string_view value) {
    if (key == kAlarmIdKey && !value.empty()) m_AlarmID.emplace_back(AlarmIdView(value));
  });
  return used;
}
