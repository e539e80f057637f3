// Grants through a device server: "dmsGrantClient" (61) grants a client
// rights with the grant form the client grant also uses, "dmsDeleteClient"
// (58) removes a client from the server.
#pragma once

#include "protocol/cfl_message_shape.h"
#include "protocol/messages/client/cfl_grant_request.h"

class CFLGrantClientRequest final : public CFLGrantRequest<61> {};

class CFLGrantClientResponse final : public CFLXmlResponse<CFLGrantClientResponse, 61> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired),
      CFLUselessField(kCFLFieldRequired),
  };
};

class CFLDeleteDMSClientRequest final : public CFLFormRequest<CFLDeleteDMSClientRequest, 58> {
 public:
  uint32_t m_clientid = 0;
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_session>("session"),
      CFLFieldOf<&Self::m_clientid>("clientid"),
  };
};

class CFLDeleteDMSClientResponse final : public CFLStrictResultResponse<58> {};
