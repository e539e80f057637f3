// The management-server client's tree family: organisation and device-tree
// requests for a load (GetGroupMsg) or a change notified by the server
// (OrgChangeMsg), and the merging of their answers into the main tree and
// the organisation snapshot. All on the module's worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/server/server_client_module.h"

namespace DGP {
class DGroupParser;
}

namespace Qovra {

class CmsTreeLoader : public ServerClientFamily {
 public:
  // Device ids of one "cuGetDevTree" request.
  static constexpr int32_t kDevicesPerRequest = 500;
  // "type" of every organisation request.
  static constexpr uint32_t kOrgTreeType = 13;

  using ServerClientFamily::ServerClientFamily;

  // The host's load and the server's change requests.
  int32_t HandleGetGroup(QOVRAMessage* msg);
  int32_t HandleOrgChange(QOVRAMessage* msg);
  // A good answer of one of the three tree requests.
  void OnTreeAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer) {
    OnGetTreeResponse(waiting, answer.message->m_operation, answer.body, answer.length);
  }
  // One awaited answer of a load arrived (or will not come); at the last
  // one the load is answered 0, unless it was answered already.
  // devicesArrived: that answer was a device tree's.
  void OnLoadPartDone(QOVRAMessage* waiting, bool devicesArrived = false);

 private:
  int32_t SendOrgTreeRequest(QOVRAMessage* waiting, const char* coding, int32_t level);
  // The device-tree requests for every device of tree. 0, or the first
  // failed send's result (the other parts still go out).
  int32_t SendDevTreeRequests(QOVRAMessage* waiting, DGP::DGroupParser* tree);
  int32_t SendDevTreePart(QOVRAMessage* waiting, const std::vector<std::string>& ids,
                          size_t begin, size_t end);
  int32_t SendDevTreeEx(QOVRAMessage* waiting, const std::vector<std::string>& ids);
  void OnGetTreeResponse(QOVRAMessage* waiting, uint32_t operation, const char* body,
                         int32_t length);
  // The organisation answer merged into both trees; false when the main tree
  // refused it.
  bool MergeOrgTree(QOVRAMessage* waiting, const char* body, int32_t length);
  // Answers the load when nothing of it is awaited any more; one completed
  // by a device-tree answer is also handed to the picture-server client.
  void FinishLoadIfIdle(QOVRAMessage* waiting, bool devicesArrived);
  // The answered load, handed on to the picture-server client.
  void PassLoadToPcs(QOVRAMessage* waiting);
  // The GetGroupMsg notice of an organisation answer, for the host.
  void PostOrgReceivedNotice(QOVRAMessage* waiting);
};

}  // namespace Qovra
