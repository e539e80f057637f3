// "GetServerDesc" (2024) and "RestartServer" (2027): a server of the
// platform, named by its code and type within a domain. The two requests
// are one form, the domain last. A domain holding "&" could name another
// server than the one asked for: it is refused, as is a form that does not
// fit in the body. The answers' bodies stay raw.
#pragma once

#include "base/d_str.h"
#include "protocol/cfl_message_shape.h"

template <class Derived, uint32_t Operation>
class CFLServerByCodeRequest : public CFLFormRequest<Derived, Operation> {
  using Request = CFLServerByCodeRequest;

 public:
  orb::DStr m_domainID;
  int32_t m_serverCode = 0;
  int32_t m_serverType = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Request::m_serverCode>("serverCode"),
      CFLFieldOf<&Request::m_serverType>("serverType"),
      CFLFieldOf<&Request::m_domainID>("domainID"),
  };
};

class CFLGetServerDescRequest final : public CFLServerByCodeRequest<CFLGetServerDescRequest, 2024> {};

class CFLGetServerDescResponse final : public CFLFramingResponse<2024> {};

class CFLRestartServerRequest final : public CFLServerByCodeRequest<CFLRestartServerRequest, 2027> {};

class CFLRestartServerResponse final
    : public CFLRoutineResponse<2027, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeRawUnchecked> {};
