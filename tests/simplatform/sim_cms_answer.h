// The answer a family of the simulated management server makes for a
// request: the response, and for a class that does not write its own body,
// the body and its content type.
#pragma once

#include <cstdint>
#include <string>

#include "base/d_ref_obj.h"
#include "protocol/http_codes.h"

class CFLMessageResponse;

namespace simplatform {

struct SimCmsAnswer {
  orb::DRef<CFLMessageResponse> response;
  std::string body;
  int32_t contentType = kHTTPContentXml;
};

}  // namespace simplatform
