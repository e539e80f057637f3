// "cuConnectToDMS" (66): the client unit logs in to a device server or to
// the power-environment server. The wire carries no secret here: "token"
// is sent as 0. The answer holds only the session number.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUConnectToDMSRequest final : public CFLFormRequest<CFLCUConnectToDMSRequest, 66> {
 public:
  uint32_t m_clientid = 0;  // the session's user id
  uint32_t m_token = 0;
  char m_clientname[64] = {};
  uint32_t m_extend = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_extend>("extend"),
      CFLFieldOf<&Self::m_clientname>("clientname"),
      CFLFieldOf<&Self::m_token>("token"),
  };
};

class CFLCUConnectToDMSResponse final : public CFLXmlResponse<CFLCUConnectToDMSResponse, 66> {
 public:
  uint32_t m_session = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_session>("session", kCFLFieldRequired)};
};
