// The grant form: a client's rights on a device, with one flag string per
// kind of channel. The client grant ("cuDeviceGrant") and the device
// server's grant ("dmsGrantClient") carry the same body, so both classes
// are CFLGrantRequest<their code>.
//
// A flag string has one character per channel index from 0, "1" for a
// granted channel and "0" otherwise, and ends at the last granted one ("0"
// when none is). Reading sets the flags of the positions the text covers
// (any character but "0" grants) and leaves the others as they were.
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"

struct CFLGrantFields {
  static constexpr uint32_t kChannels = 2048;
  static constexpr uint32_t kAlarmChannels = 256;

  uint32_t m_clientid = 0;
  char m_id[64] = {};
  uint8_t m_level = 0;
  uint8_t m_ptzRight = 0;
  uint8_t m_ptzChannel[kChannels] = {};
  uint8_t m_configRight = 0;
  uint8_t m_configChannel[kChannels] = {};
  uint8_t m_alarmRight = 0;
  uint8_t m_alarmChannel[kAlarmChannels] = {};
  uint8_t m_statusRight = 0;
  uint8_t m_videoRight = 0;
  uint8_t m_videoChannel[kChannels] = {};
  uint8_t m_diskspace = 0;
  uint8_t m_diskfailed = 0;
  uint32_t m_reserved = 0;
};

class CFLGrantForm {
 public:
  // Request URI and the grant form ("id", "reserved", "diskspace",
  // "diskfailed", "clientid", "level", "ptzRight", "ptzChannel",
  // "configRight", "configChannel", "alarmRight", "alarmChannel",
  // "statusRight", "videoRight", "videoChannel"). 0; kCFLBadArgument for an
  // id the form cannot carry; -1 when it does not fit.
  static int Encode(CFLMessageRequest& message, const CFLGrantFields& grant);
  // Framing and a complete body (-1 otherwise), then the pairs in any
  // order. The bytes used.
  static int Decode(CFLMessageRequest& message, CFLGrantFields& grant, const char* text, int32_t length);
};

template <uint32_t Operation>
class CFLGrantRequest : public CFLFramingRequest<Operation>, public CFLGrantFields {
 public:
  // The grant's "id" (the correlation id stays CFLMessage::m_id).
  using CFLGrantFields::m_id;

  int Encode() override { return CFLGrantForm::Encode(*this, *this); }
  int Decode(const char* text, int32_t length) override { return CFLGrantForm::Decode(*this, *this, text, length); }
};
