// The management-server client's resource families: the user's saved
// files and the operation log, the menu rights, the map areas and the
// device-area relations (for the extra module), the last GPS and device
// states, record tags, door records and card holders, and linked
// resources. Each command is one row of request and one of answer; all on
// the module's worker.
#pragma once

#include <cstdint>
#include <vector>

#include "modules/server/server_client_module.h"

namespace Qovra {

class CmsSession;

class CmsResourceRequests : public ServerClientFamily {
 public:
  // session gives the local address of the connection (the operation
  // log's "ip").
  CmsResourceRequests(ServerClientModule& module, const CmsSession& session)
      : ServerClientFamily(module), m_session(session) {}

  // The family's rows, for the module's tables.
  std::vector<ServerClientModule::RequestRow> RequestRows();
  std::vector<ServerClientModule::AnswerRow> AnswerRows();

  // The record-tag sources as the server numbers them, and back.
  static uint32_t TagQuerySource(int32_t source);
  static uint32_t TagOperationSource(int32_t source);
  static int32_t TagSourceOfAnswer(int32_t source);

 private:
  const CmsSession& m_session;
};

}  // namespace Qovra
