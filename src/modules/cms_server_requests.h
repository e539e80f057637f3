// The management-server client's family of what the server pushes: the
// function messages that notify a change of the organisation or of devices
// (each becomes a change request the module then applies), the
// device-status message, and the tree fragments of "notify". None is
// answered. All on the module's worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "modules/server_client_module.h"

class CFLCUMessageRequest;

namespace Qovra {

class CmsServerLists;
class CmsTimeSync;

class CmsServerRequests : public ServerClientFamily {
 public:
  // lists serves the re-queries the server asks for, clock "syncTime".
  CmsServerRequests(ServerClientModule& module, CmsServerLists& lists, CmsTimeSync& clock)
      : ServerClientFamily(module), m_lists(lists), m_clock(clock) {}

  int32_t OnServerRequest(const ServerClientModule::ServerMessage& request);

  // Hooks of the families that serve a part of what the server pushes (the
  // alarm and TV-wall notices of "cuFunMessage", the server-status report):
  // set in the module's constructor, run on its worker. A function code or
  // operation with no handler is ignored.
  using FunHandler = std::function<int32_t(const CFLCUMessageRequest& fun)>;
  using RequestHandler = std::function<int32_t(const ServerClientModule::ServerMessage& request)>;
  void AddFunHandler(std::vector<uint16_t> codes, FunHandler handler);
  void AddRequestHandler(uint32_t operation, RequestHandler handler);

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
  struct FunHook {
    std::vector<uint16_t> codes;
    FunHandler handle;
  };
  std::vector<FunHook> m_funHooks;
  std::vector<std::pair<uint32_t, RequestHandler>> m_requestHooks;
};

}  // namespace Qovra
