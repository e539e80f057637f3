// "cuStartCarInfo" (200): the vehicle-picture feed of a checkpoint camera.
// "msg1" travels only when set. The answer names the feed's host and port
// (and a second host, "url"), all fourteen elements required; it is read
// in another order than it is written. The feed's account travels in
// clear, as the protocol has it: it never reaches a log line and is wiped
// with the message.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLCUCarInfoRequest final : public CFLFormRequest<CFLCUCarInfoRequest, 200> {
 public:
  char m_cameraid[64] = {};
  uint32_t m_type = 0;  // the client sends 2
  uint32_t m_streamtype = 0;
  char m_msg1[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"),
      CFLFieldOf<&Self::m_msg1>("msg1", kCFLFieldOmitEmpty),
  };
};

class CFLCUCarInfoResponse final : public CFLXmlResponse<CFLCUCarInfoResponse, 200> {
 public:
  int16_t m_rate = 0;
  uint32_t m_protocol = 0;
  char m_ip[64] = {};
  uint32_t m_port = 0;
  int8_t m_stum = 0;
  int16_t m_stumport = 0;
  char m_url[1024] = {};
  int16_t m_type = 0;
  int16_t m_manufacturer = 0;
  int16_t m_model = 0;
  char m_username[64] = {};
  char m_password[64] = {};
  uint32_t m_session = 0;  // carried back by "cuStopCarInfo"
  uint32_t m_token = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_ip>("ip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_port>("port", kCFLFieldRequired),
      CFLFieldOf<&Self::m_rate>("rate", kCFLFieldRequired),
      CFLFieldOf<&Self::m_type>("type", kCFLFieldRequired),
      CFLFieldOf<&Self::m_stum>("stum", kCFLFieldRequired),
      CFLFieldOf<&Self::m_protocol>("protocol", kCFLFieldRequired),
      CFLFieldOf<&Self::m_stumport>("stumport", kCFLFieldRequired),
      CFLFieldOf<&Self::m_model>("model", kCFLFieldRequired),
      CFLFieldOf<&Self::m_manufacturer>("manufacturer", kCFLFieldRequired),
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_username>("username", kCFLFieldRequired),
      CFLFieldOf<&Self::m_password>("password", kCFLFieldRequired),
  };
  static constexpr CFLField kReadFields[] = {
      CFLFieldOf<&Self::m_port>("port", kCFLFieldRequired),
      CFLFieldOf<&Self::m_type>("type", kCFLFieldRequired),
      CFLFieldOf<&Self::m_rate>("rate", kCFLFieldRequired),
      CFLFieldOf<&Self::m_stum>("stum", kCFLFieldRequired),
      CFLFieldOf<&Self::m_protocol>("protocol", kCFLFieldRequired),
      CFLFieldOf<&Self::m_stumport>("stumport", kCFLFieldRequired),
      CFLFieldOf<&Self::m_model>("model", kCFLFieldRequired),
      CFLFieldOf<&Self::m_manufacturer>("manufacturer", kCFLFieldRequired),
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Self::m_ip>("ip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_username>("username", kCFLFieldRequired),
      CFLFieldOf<&Self::m_password>("password", kCFLFieldRequired),
  };

  ~CFLCUCarInfoResponse() override {
    orb::DWipe(m_password);
    CFLWipeText(Http());
  }
};
