// A client registered with a device server ("dmsAddClient", 59) and a
// grant withdrawn ("dmsCancelGrant", 60). The token is the device server's
// grant token.
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"

class CFLAddDMSClientRequest final : public CFLFormRequest<CFLAddDMSClientRequest, 59> {
 public:
  uint32_t m_clientid = 0;
  uint32_t m_token = 0;
  char m_clientname[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_token>("token"),
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_clientname>("clientname"),
  };
};

// Written in declaration order; read in another, the first six required.
class CFLAddDMSClientResponse final : public CFLXmlResponse<CFLAddDMSClientResponse, 59> {
 public:
  char m_ip[1024] = {};
  uint16_t m_port = 0;
  char m_devip[64] = {};
  uint16_t m_devport = 0;
  uint8_t m_prot = 0;
  uint32_t m_session = 0;
  uint32_t m_clientid = 0;
  uint32_t m_token = 0;
  char m_ip2[64] = {};
  uint16_t m_port2 = 0;
  char m_ip3[64] = {};
  uint16_t m_port3 = 0;
  char m_ip4[64] = {};
  uint16_t m_port4 = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_ip>("ip"),         CFLFieldOf<&Self::m_port>("port"),
      CFLFieldOf<&Self::m_devip>("devip"),   CFLFieldOf<&Self::m_devport>("devport"),
      CFLFieldOf<&Self::m_prot>("prot"),     CFLFieldOf<&Self::m_session>("session"),
      CFLFieldOf<&Self::m_clientid>("clientid"), CFLFieldOf<&Self::m_token>("token"),
      CFLFieldOf<&Self::m_ip2>("ip2"),       CFLFieldOf<&Self::m_port2>("port2"),
      CFLFieldOf<&Self::m_ip3>("ip3"),       CFLFieldOf<&Self::m_port3>("port3"),
      CFLFieldOf<&Self::m_ip4>("ip4"),       CFLFieldOf<&Self::m_port4>("port4"),
  };
  static constexpr CFLField kReadFields[] = {
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_ip>("ip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_port>("port", kCFLFieldRequired),
      CFLFieldOf<&Self::m_devip>("devip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_devport>("devport", kCFLFieldRequired),
      CFLFieldOf<&Self::m_prot>("prot", kCFLFieldRequired),
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_token>("token"),
      CFLFieldOf<&Self::m_ip2>("ip2"),
      CFLFieldOf<&Self::m_port2>("port2"),
      CFLFieldOf<&Self::m_ip3>("ip3"),
      CFLFieldOf<&Self::m_port3>("port3"),
      CFLFieldOf<&Self::m_ip4>("ip4"),
      CFLFieldOf<&Self::m_port4>("port4"),
  };
};

class CFLCancelGrantRequest final : public CFLFormRequest<CFLCancelGrantRequest, 60> {
 public:
  uint32_t m_session = 0;
  uint32_t m_clientid = 0;
  char m_cameraid[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_session>("session"),
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
  };
};

class CFLCancelGrantResponse final : public CFLStrictResultResponse<60> {};
