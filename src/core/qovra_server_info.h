// The server-information interface (type 13): the status list of a
// domain's servers (collected by the transit module from the management
// server, then the picture server), the running figures of one server and a
// server restart. Sent whatever the create type. Operations return the
// sequence, or -1 when nothing was sent.
#pragma once

#include <cstdint>

#include "core/qovra_func_base.h"

namespace Qovra {

class IQOVRAServerInfo : public IQOVRAFuncBase {
 public:
  // 1202: -1 while the management server is not logged in, whatever the
  // create type.
  virtual int32_t QueryServerList(const char* domainId, int32_t level) = 0;
  // 1203 to 1210 by server type (1 SS, 2 MTS, 3 CMS, 4 DMS, 6 VMS, 12 PCS,
  // 13 PTS, 16 ADS; -1 for any other). Types 12 and 13 go to the
  // picture-server module, the others to the management-server module.
  virtual int32_t QueryServerInfo(const char* domainId, const char* serverCode,
                                  int32_t serverType) = 0;
  // 1211, routed by server type as above.
  virtual int32_t RestartServer(const char* domainId, const char* serverCode,
                                int32_t serverType) = 0;
};

}  // namespace Qovra
