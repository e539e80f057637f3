// The platform's server status ("ServersStatus" document): its reader, the
// three requests that ask for it or act on a server ("GetServersStatus",
// "GetServerDesc", "RestartServer"), the answers that fill the
// server-information commands, and the pushed "ReportServerStatus". The
// family works on any server-client module whose server speaks these
// operations (the management server, and the picture server on its own
// connection). All on the module's worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/d_str.h"
#include "modules/server/server_client_module.h"

namespace Qovra {

// The children of a "Server" element, one entry per element, attributes in
// document order; a missing attribute reads as 0 or empty.
struct ServerUserStatus {
  int32_t activeNum = 0;
};
struct ServerStreamStatus {
  int32_t inputNum = 0;
  int32_t outputNum = 0;
};
// "Record" and "Picture" have the same attributes.
struct ServerFlowStatus {
  int32_t inputNum = 0;
  int32_t storageNum = 0;
  int32_t outputNum = 0;
};
struct ServerDeviceStatus {
  int32_t activeNum = 0;
  int32_t totalNum = 0;
};
struct ServerChannelStatus {
  int32_t activeNum = 0;
};
struct ServerAlarmStatus {
  int32_t totalNum = 0;
};
struct ServerNetStatus {
  int64_t netIn = 0;
  int64_t netOut = 0;
};
struct ServerDiskStatus {
  orb::DStr name;
  int64_t diskIn = 0;
  int64_t diskOut = 0;
  int64_t diskUsed = 0;
  int64_t diskTotal = 0;
};

struct ServerStatus {
  int32_t type = 0;
  int32_t code = 0;
  orb::DStr version;
  int32_t cpu = 0;
  int32_t memUsed = 0;
  int64_t diskUsed = 0;
  int64_t diskTotal = 0;
  int32_t status = 0;
  orb::DStr org;
  orb::DStr ip;
  int32_t port = 0;
  orb::DStr name;
  std::vector<ServerUserStatus> users;
  std::vector<ServerStreamStatus> streams;
  std::vector<ServerFlowStatus> records;
  std::vector<ServerDeviceStatus> devices;
  std::vector<ServerChannelStatus> channels;
  std::vector<ServerAlarmStatus> alarms;
  std::vector<ServerFlowStatus> pictures;
  std::vector<ServerNetStatus> nets;
  std::vector<ServerDiskStatus> disks;
};

// A platform of the document; of a subordinate platform only the domain id
// and the status are read.
struct PlatformStatus {
  orb::DStr domainId;
  orb::DStr version;
  int32_t status = 0;
  std::vector<ServerStatus> servers;
  std::vector<PlatformStatus> platforms;
};

// Reads the first length bytes of text (no NUL needed) into out, which
// starts empty: the first "Platform" of the "ServersStatus" root, its
// "Server" children and its subordinate "Platform"s. A text that is not XML
// or lacks the elements leaves out empty; that is not an error.
void ParseServersStatus(const char* text, size_t length, PlatformStatus* out);

class CmsServerStatus : public ServerClientFamily {
 public:
  // appendServers: a status list adds this server's servers to what the
  // list already holds (the picture server answers after the management
  // server, whose servers stay).
  explicit CmsServerStatus(ServerClientModule& module, bool appendServers = false)
      : ServerClientFamily(module), m_appendServers(appendServers) {}

  // The family's rows, for the module's tables.
  std::vector<ServerClientModule::RequestRow> RequestRows();
  std::vector<ServerClientModule::AnswerRow> AnswerRows();

  // Rows of QueryServerListMsg (1202), the server-description commands
  // (1203 to 1210) and RestartServerMsg (1211). The requests go with an
  // empty host and port 0 in their request line, as these servers expect.
  int32_t HandleQueryServerList(QOVRAMessage* msg);
  int32_t HandleQueryServerInfo(QOVRAMessage* msg);
  int32_t HandleRestartServer(QOVRAMessage* msg);
  // Answers of "GetServersStatus" and "GetServerDesc". An empty answer is
  // answered kReplyEmptyBody; a description with no server matching the
  // request kReplyServerNotFound.
  void OnServersStatusAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);
  void OnServerDescAnswer(QOVRAMessage* waiting, const ServerClientModule::ServerMessage& answer);

  // The server's "ReportServerStatus": a ServerStatusNotifyMsg notice to
  // the callback module (nothing goes back to the server). 0; -1 when
  // the report is empty or nothing could be posted.
  int32_t OnReportServerStatus(const ServerClientModule::ServerMessage& report);

 private:
  const bool m_appendServers;
};

}  // namespace Qovra
