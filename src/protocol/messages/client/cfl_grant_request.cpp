#include "protocol/messages/client/cfl_grant_request.h"

#include <string_view>

#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

using protocol::HTTPTextWriter;

namespace {

struct NumberKey {
  std::string_view key;
  uint8_t CFLGrantFields::*small;   // an 8-bit field, or null
  uint32_t CFLGrantFields::*large;  // a 32-bit field, or null
};

struct ChannelKey {
  std::string_view key;
  uint8_t* (*flags)(CFLGrantFields&);
  uint32_t count;
};

template <uint8_t (CFLGrantFields::*Flags)[CFLGrantFields::kChannels]>
uint8_t* ChannelsOf(CFLGrantFields& grant) {
  return grant.*Flags;
}
uint8_t* AlarmChannelsOf(CFLGrantFields& grant) { return grant.m_alarmChannel; }

constexpr NumberKey kNumberKeys[] = {
    {"reserved", nullptr, &CFLGrantFields::m_reserved},
    {"diskspace", &CFLGrantFields::m_diskspace, nullptr},
    {"diskfailed", &CFLGrantFields::m_diskfailed, nullptr},
    {"clientid", nullptr, &CFLGrantFields::m_clientid},
    {"level", &CFLGrantFields::m_level, nullptr},
    {"ptzRight", &CFLGrantFields::m_ptzRight, nullptr},
    {"configRight", &CFLGrantFields::m_configRight, nullptr},
    {"alarmRight", &CFLGrantFields::m_alarmRight, nullptr},
    {"statusRight", &CFLGrantFields::m_statusRight, nullptr},
    {"videoRight", &CFLGrantFields::m_videoRight, nullptr},
};

const ChannelKey kChannelKeys[] = {
    {"ptzChannel", &ChannelsOf<&CFLGrantFields::m_ptzChannel>, CFLGrantFields::kChannels},
    {"configChannel", &ChannelsOf<&CFLGrantFields::m_configChannel>, CFLGrantFields::kChannels},
    {"alarmChannel", &AlarmChannelsOf, CFLGrantFields::kAlarmChannels},
    {"videoChannel", &ChannelsOf<&CFLGrantFields::m_videoChannel>, CFLGrantFields::kChannels},
};

void AppendNumber(HTTPTextWriter& body, std::string_view key, uint32_t value) {
  body.Append('&').Append(key).Append('=').AppendUnsigned(value);
}

// "1" or "0" per channel up to the last granted one; "0" when none is.
void AppendChannels(HTTPTextWriter& body, std::string_view key, const uint8_t* flags, uint32_t count) {
  body.Append('&').Append(key).Append('=');
  uint32_t end = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (flags[i] != 0) end = i + 1;
  }
  if (end == 0) {
    body.Append('0');
    return;
  }
  for (uint32_t i = 0; i < end; ++i) body.Append(flags[i] != 0 ? '1' : '0');
}

void ReadChannels(std::string_view text, uint8_t* flags, uint32_t count) {
  const size_t n = text.size() < count ? text.size() : count;
  for (size_t i = 0; i < n; ++i) flags[i] = text[i] != '0' ? 1 : 0;
}

}  // namespace

int CFLGrantForm::Encode(CFLMessageRequest& message, const CFLGrantFields& grant) {
  const std::string_view id = protocol::FieldView(grant.m_id);
  if (id.find_first_of("&\r\n") != std::string_view::npos) return kCFLBadArgument;
  HTTPCommon& http = message.Http();
  HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  body.Append("id=").Append(id);
  AppendNumber(body, "reserved", grant.m_reserved);
  AppendNumber(body, "diskspace", grant.m_diskspace);
  AppendNumber(body, "diskfailed", grant.m_diskfailed);
  AppendNumber(body, "clientid", grant.m_clientid);
  AppendNumber(body, "level", grant.m_level);
  AppendNumber(body, "ptzRight", grant.m_ptzRight);
  AppendChannels(body, "ptzChannel", grant.m_ptzChannel, CFLGrantFields::kChannels);
  AppendNumber(body, "configRight", grant.m_configRight);
  AppendChannels(body, "configChannel", grant.m_configChannel, CFLGrantFields::kChannels);
  AppendNumber(body, "alarmRight", grant.m_alarmRight);
  AppendChannels(body, "alarmChannel", grant.m_alarmChannel, CFLGrantFields::kAlarmChannels);
  AppendNumber(body, "statusRight", grant.m_statusRight);
  AppendNumber(body, "videoRight", grant.m_videoRight);
  AppendChannels(body, "videoChannel", grant.m_videoChannel, CFLGrantFields::kChannels);
  if (!body.Ok()) {
    http.SetBody("", 0);
    return kCFLFailed;
  }
  http.m_bodyLength = static_cast<int32_t>(body.Length());
  http.m_body[http.m_bodyLength] = 0;
  return message.EncodePresetForm();
}

int CFLGrantForm::Decode(CFLMessageRequest& message, CFLGrantFields& grant, const char* text, int32_t length) {
  const int used = message.DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  protocol::ForEachFormPair(message.Http().BodyView(), [&](std::string_view key, std::string_view value) {
    if (key == "id") {
      protocol::CopyCut(grant.m_id, value);
      return;
    }
    for (const NumberKey& entry : kNumberKeys) {
      if (entry.key != key) continue;
      const uint32_t number = protocol::ParseUnsigned32(value);
      if (entry.small != nullptr) grant.*entry.small = static_cast<uint8_t>(number);
      if (entry.large != nullptr) grant.*entry.large = number;
      return;
    }
    for (const ChannelKey& entry : kChannelKeys) {
      if (entry.key == key) {
        ReadChannels(value, entry.flags(grant), entry.count);
        return;
      }
    }
  });
  return used;
}
