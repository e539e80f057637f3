/*
 * Splits a received alarm body into the request's members in one pass over the request's own copy
 * of it. A lambda stores each pair by its key. The two Base64 values and their counts are only
 * noted during the pass and decoded after it, because a count may arrive after its data.
 */
#include "protocol/messages/client/cfl_report_alarm.h"

#include <string_view>

#include "base/base64.h"
#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/text_scan.h"

namespace {

// Base64 bytes of a value; nothing for a text of a bad length.
std::vector<uint8_t> DecodeBase64(std::string_view value) {
  const std::string text(value);
  // Four characters give at most three bytes: 8 characters reserve 6, while 3 reserve none and
  // skip the decoder. The resize below then cuts the buffer to the bytes really decoded.
  std::vector<uint8_t> bytes(text.size() / 4 * 3);
  const int32_t n = bytes.empty() ? 0 : Base64Decode(text, bytes.data(), bytes.size());
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

}  // namespace

int CFLReportAlarmRequest::DecodeBody(const char* body, uint32_t length) {
  if (body == nullptr) return kCFLFailed;
  // Emptied before parsing, so a body that fails or has no picture does not show the bytes of an
  // earlier alarm.
  m_alarmData.clear();
  m_picture.clear();
  // The noted data and picData are views into this string, so it must not change until both are
  // decoded.
  m_bodyText.assign(body, length);
  const std::string_view all(m_bodyText);

  uint32_t count = 0;
  uint32_t picDataLen = 0;
  std::string_view data;
  std::string_view picData;
  auto take = [&](std::string_view pair) {
    // Splits at the first "=", so a value keeps its Base64 padding: "data=QUI=" gives the value
    // "QUI=".
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = protocol::TrimBlanks(pair.substr(0, eq));
    const std::string_view value = pair.substr(eq + 1);
    if (key == "AlarmID")
      m_AlarmID.assign(value);
    else if (key == "DeviceID")
      m_DeviceID.assign(value);
    else if (key == "DeviceName")
      m_DeviceName.assign(value);
    else if (key == "ChannelName")
      m_ChannelName.assign(value);
    else if (key == "Coding")
      m_Coding.assign(value);
    else if (key == "Message")
      m_Message.assign(value);
    else if (key == "Channel")
      m_Channel = protocol::ParseUnsigned32(value);
    else if (key == "Type")
      m_Type = protocol::ParseUnsigned32(value);
    else if (key == "Status")
      m_Status = protocol::ParseUnsigned32(value);
    else if (key == "DeviceType")
      m_DeviceType = protocol::ParseUnsigned32(value);
    else if (key == "AlarmLevel")
      m_AlarmLevel = protocol::ParseUnsigned32(value);
    else if (key == "Time")
      m_Time = protocol::ParseSigned64(value);
    else if (key == "count")
      count = protocol::ParseUnsigned32(value);
    else if (key == "data")
      data = value;
    else if (key == "picDataLen")
      picDataLen = protocol::ParseUnsigned32(value);
    else if (key == "picData")
      picData = value;
  };

  size_t pos = 0;
  // Runs 15 times. The body "a=1&b=2" passes the first round and fails in the second, where no "&"
  // is left.
  for (int pair = 1; pair < kPairCount; ++pair) {
    const size_t amp = all.find('&', pos);
    if (amp == std::string_view::npos || amp == pos) return kCFLFailed;
    take(all.substr(pos, amp - pos));
    pos = amp + 1;
  }
  take(all.substr(pos));

  if (count != 0 && !data.empty()) m_alarmData = DecodeBase64(data);
  if (picDataLen != 0 && !picData.empty()) m_picture = DecodeBase64(picData);
  return kCFLOk;
}
