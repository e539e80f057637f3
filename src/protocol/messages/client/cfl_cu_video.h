// "cuRequestVideo" (45): the client unit asks the management server for the
// media URL of a camera's live stream. "msg1" travels only when set.
//
// The answer carries the device's user name and password in clear. They are
// kept here only because the wire has them: nothing reads them, they never
// reach a log line and they are wiped with the message. The answer's 8- and
// 16-bit fields travel sign-widened ("%u": a port of 40000 as 4294941760)
// and read back through their low bits. The reader looks the elements up in
// another order than the writer writes them; every one is required.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_secret.h"

class CFLCUVideoRequest final : public CFLFormRequest<CFLCUVideoRequest, 45> {
 public:
  char m_cameraid[64] = {};
  uint32_t m_type = 0;
  uint32_t m_streamtype = 0;
  char m_msg1[1024] = {};
  uint32_t m_mobile = 0;
  uint64_t m_planId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_mobile>("mobile"),
      CFLFieldOf<&Self::m_planId>("planId"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"),
      CFLFieldOf<&Self::m_msg1>("msg1", kCFLFieldOmitEmpty),
  };
};

class CFLCUVideoResponse final : public CFLXmlResponse<CFLCUVideoResponse, 45> {
 public:
  int16_t m_rate = 0;
  uint32_t m_protocol = 0;
  char m_ip[64] = {};
  int16_t m_port = 0;
  int8_t m_stum = 0;
  int16_t m_stumport = 0;
  char m_url[1024] = {};
  int16_t m_type = 0;
  uint32_t m_session = 0;
  uint32_t m_token = 0;
  int16_t m_manufacturer = 0;
  int16_t m_model = 0;
  char m_username[64] = {};
  char m_password[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_ip>("ip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_port>("port", kCFLFieldRequired),
      CFLFieldOf<&Self::m_rate>("rate", kCFLFieldRequired),
      CFLFieldOf<&Self::m_type>("type", kCFLFieldRequired),
      CFLFieldOf<&Self::m_stum>("stum", kCFLFieldRequired),
      CFLFieldOf<&Self::m_protocol>("protocol", kCFLFieldRequired),
      CFLFieldOf<&Self::m_stumport>("stumport", kCFLFieldRequired),
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_model>("model", kCFLFieldRequired),
      CFLFieldOf<&Self::m_manufacturer>("manufacturer", kCFLFieldRequired),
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
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Self::m_ip>("ip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_url>("url", kCFLFieldRequired),
      CFLFieldOf<&Self::m_model>("model", kCFLFieldRequired),
      CFLFieldOf<&Self::m_manufacturer>("manufacturer", kCFLFieldRequired),
      CFLFieldOf<&Self::m_username>("username", kCFLFieldRequired),
      CFLFieldOf<&Self::m_password>("password", kCFLFieldRequired),
  };

  ~CFLCUVideoResponse() override {
    orb::DWipe(m_username);
    orb::DWipe(m_password);
    CFLWipeText(Http());
  }

  int Encode() override {
    // What an earlier encode wrote, since the wipe covers the last one only.
    CFLWipeText(Http());
    return CFLXmlResponse::Encode();
  }
};
