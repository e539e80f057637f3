/*
 * Checks a server request, picks the module that must handle it and sends it there. The list
 * request goes to the transit module; the information and restart requests look the server type up
 * in kServerTypes, which gives the module and, for information, the command. A null text, a
 * missing login or a type without a row ends the call with -1 before Send is reached.
 */
#include "core/qovra_server_info_impl.h"

#include <algorithm>
#include <iterator>

#include "core/qovra_cmd_catalogue.h"
#include "core/server_info_msgs.h"

namespace Qovra {

namespace {

// The servers by type: the information command and the module that asks.
struct ServerTypeRow {
  int32_t serverType;
  int32_t infoCmd;
  int32_t target;
};
// A server type can be queried or restarted only if it has a row here. Type 13, for example, gives
// kCmdQueryPTSInfo and kModulePcs.
constexpr ServerTypeRow kServerTypes[] = {
    {1, kCmdQuerySSInfo, kModuleCms},    {2, kCmdQueryMTSInfo, kModuleCms},
    {3, kCmdQueryCMSInfo, kModuleCms},   {4, kCmdQueryDMSInfo, kModuleCms},
    {6, kCmdQueryVMSInfo, kModuleCms},   {12, kCmdQueryPCSInfo, kModulePcs},
    {13, kCmdQueryPTSInfo, kModulePcs},  {16, kCmdQueryADSInfo, kModuleCms},
};

const ServerTypeRow* FindServerType(int32_t serverType) {
  const ServerTypeRow* row =
      std::find_if(std::begin(kServerTypes), std::end(kServerTypes),
                   [serverType](const ServerTypeRow& r) { return r.serverType == serverType; });
  // The end of the table is not a row and must not be read, so it becomes null: type 5 matches
  // nothing and its caller returns -1.
  return row != std::end(kServerTypes) ? row : nullptr;
}

// The server both requests name.
template <class Body>
bool FillServer(Body& b, const char* domainId, const char* serverCode, int32_t serverType) {
  orb::DFieldCopy(b.m_domainId, domainId);
  orb::DFieldCopy(b.m_serverCode, serverCode);
  b.m_serverType = serverType;
  return true;
}

}  // namespace

int32_t QOVRAServerInfo::QueryServerList(const char* domainId, int32_t level) {
  // Asks the entity directly instead of using IsLoginMissing, because this request needs the
  // management-server login under every create type.
  if (domainId == nullptr || !m_entity->IsCmsLoggedIn()) return -1;
  return Send<QueryServerListMsg>(
      kCmdQueryServerList, kModuleTransit,
      [&](QueryServerListMsg& b) {
        orb::DFieldCopy(b.m_domainId, domainId);
        b.m_level = level;
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRAServerInfo::QueryServerInfo(const char* domainId, const char* serverCode,
                                         int32_t serverType) {
  if (domainId == nullptr || serverCode == nullptr || IsLoginMissing()) return -1;
  const ServerTypeRow* row = FindServerType(serverType);
  if (row == nullptr) return -1;
  // One body type serves all the information commands; the row supplies the command id, and the
  // body repeats the server type.
  return Send<QueryServerInfoBaseMsg>(
      row->infoCmd, row->target,
      [&](QueryServerInfoBaseMsg& b) { return FillServer(b, domainId, serverCode, serverType); },
      kAnyCreateType);
}

int32_t QOVRAServerInfo::RestartServer(const char* domainId, const char* serverCode,
                                       int32_t serverType) {
  if (domainId == nullptr || serverCode == nullptr || IsLoginMissing()) return -1;
  const ServerTypeRow* row = FindServerType(serverType);
  if (row == nullptr) return -1;
  // Only the row's target is used, since one restart command covers all the types.
  return Send<RestartServerMsg>(
      kCmdRestartServer, row->target,
      [&](RestartServerMsg& b) { return FillServer(b, domainId, serverCode, serverType); },
      kAnyCreateType);
}

}  // namespace Qovra
