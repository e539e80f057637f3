// The management-server client's family of what the server pushes: the
// function messages that notify a change of the organisation or of devices
// (each becomes a change request the module then applies), the
// device-status message, and the tree fragments of "notify". None is
// answered. All on the module's worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/server/server_client_module.h"

namespace Qovra {

class CmsSchemeRequests;
class CmsServerLists;
class CmsServerStatus;
class CmsTimeSync;

class CmsServerRequests : public ServerClientFamily {
 public:
  // lists serves the re-queries the server asks for, clock "syncTime",
  // schemes the alarm and TV-wall notices, status "ReportServerStatus".
  CmsServerRequests(ServerClientModule& module, CmsServerLists& lists, CmsTimeSync& clock,
                    CmsSchemeRequests& schemes, CmsServerStatus& status)
      : ServerClientFamily(module),
        m_lists(lists),
        m_clock(clock),
        m_schemes(schemes),
        m_status(status) {}

  // The module serves these; none is answered.
  std::vector<ServerClientModule::PushedRow> PushedRows();

 private:
  int32_t OnFunMessage(CFLMessage* request);
  // A change request of changeType for the items first + second, posted to
  // the module with the callback module as its reply queue.
  int32_t PostOrgChange(int32_t changeType, bool notify, const char* first, size_t firstSize,
                        const char* second, size_t secondSize);
  // A pushed tree fragment merged into the main tree.
  int32_t OnNotifyRequest(const char* body, int32_t length);

  CmsServerLists& m_lists;
  CmsTimeSync& m_clock;
  CmsSchemeRequests& m_schemes;
  CmsServerStatus& m_status;
};

}  // namespace Qovra
