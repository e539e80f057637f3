// "cuDeviceGrant" (67): grants a client rights on a device (the grant form
// of cfl_grant_request.h). The answer names where the granted media come
// from; there is no "ip2" or "port2".
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_grant_request.h"

class CFLCUDeviceGrantRequest final : public CFLGrantRequest<67> {};

class CFLCUDeviceGrantResponse final : public CFLXmlResponse<CFLCUDeviceGrantResponse, 67> {
 public:
  uint32_t m_session = 0;
  char m_ip[1024] = {};
  uint16_t m_port = 0;
  uint32_t m_token = 0;
  char m_devip[64] = {};
  uint32_t m_devport = 0;
  char m_ip1[64] = {};
  uint16_t m_port1 = 0;
  char m_ip3[64] = {};
  uint16_t m_port3 = 0;
  char m_ip4[64] = {};
  uint16_t m_port4 = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLFieldOf<&Self::m_port>("port", kCFLFieldRequired),
      CFLFieldOf<&Self::m_token>("token", kCFLFieldRequired),
      CFLFieldOf<&Self::m_ip>("ip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_devip>("devip", kCFLFieldRequired),
      CFLFieldOf<&Self::m_devport>("devport", kCFLFieldRequired),
      CFLFieldOf<&Self::m_ip1>("ip1"),
      CFLFieldOf<&Self::m_port1>("port1"),
      CFLFieldOf<&Self::m_ip3>("ip3"),
      CFLFieldOf<&Self::m_port3>("port3"),
      CFLFieldOf<&Self::m_ip4>("ip4"),
      CFLFieldOf<&Self::m_port4>("port4"),
  };
};
