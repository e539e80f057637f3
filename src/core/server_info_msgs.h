// Bodies of the server-information commands (1202 to 1212) and their records.
#pragma once

#include <cstdint>
#include <vector>

#include "core/qovra_cb_message.h"

namespace Qovra {

// One server of a status list.
struct ServerStatusInfo {
  int32_t m_type = 0;
  char m_code[64] = {};  // the server code in decimal
  int32_t m_status = 0;
  char m_name[150] = {};
  char m_org[270] = {};
  char m_ip[46] = {};
  int32_t m_port = 0;
};

// One sub-platform of a status list.
struct PlatformStatusInfo {
  char m_domainId[64] = {};
  int32_t m_status = 0;
};

// A status or description answer with an empty body is answered
// kReplyEmptyBody by the picture-server module as by the management-server
// module, so that neither the list nor an information request hangs. A
// failed picture-server step of the list still ends with 0: the list then
// holds the management server's part only.
class QueryServerListMsg : public QOVRACBMessage {
 public:
  char m_domainId[64] = {};
  int32_t m_level = 1;
  int32_t m_step = 0;  // the transit module's: 0 at the management server, 1 at the picture server
  // out:
  char m_version[64] = {};
  int32_t m_platformStatus = 0;
  std::vector<ServerStatusInfo> m_servers;
  std::vector<PlatformStatusInfo> m_platforms;
};

// Base of the information requests 1203 to 1210.
class QueryServerInfoBaseMsg : public QOVRACBMessage {
 public:
  char m_serverCode[64] = {};  // decimal
  char m_domainId[64] = {};
  int32_t m_serverType = 0;
  // out:
  int32_t m_status = 0;
  char m_version[64] = {};
  int32_t m_cpu = 0;
  int32_t m_memUsed = 0;
  int64_t m_diskUsed = 0;
  int64_t m_diskTotal = 0;
};

class QueryCMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_activeUsers = 0;
};

class QueryDMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_activeDevices = 0;
  int32_t m_totalDevices = 0;
  int32_t m_activeChannels = 0;
  int64_t m_alarmTotal = 0;
};

class QueryADSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int64_t m_alarmTotal = 0;
};

class QueryMTSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_streamInputs = 0;
  int32_t m_streamOutputs = 0;
  int64_t m_netIn = 0;
  int64_t m_netOut = 0;
};

class QuerySSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_recordInputs = 0;
  int32_t m_recordStorage = 0;
  int32_t m_recordOutputs = 0;
  int64_t m_netIn = 0;
  int64_t m_netOut = 0;
  // From the first "Disk" element.
  int64_t m_diskIn = 0;
  int64_t m_diskOut = 0;
  int64_t m_storeDiskUsed = 0;
  int64_t m_storeDiskTotal = 0;
  int64_t m_diskRatio = 0;  // total / used, 0 when nothing is used
};

class QueryVMSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_activeDevices = 0;
  int32_t m_totalDevices = 0;
};

class QueryPTSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_activeDevices = 0;
  int32_t m_totalDevices = 0;
  int32_t m_activeChannels = 0;
  int64_t m_picInputs = 0;
  int64_t m_picStorage = 0;
  int64_t m_picOutputs = 0;
  int64_t m_netIn = 0;
  int64_t m_netOut = 0;
  int64_t m_storeDiskUsed = 0;
  int64_t m_storeDiskTotal = 0;
  int64_t m_diskRatio = 0;
};

class QueryPCSInfoMsg : public QueryServerInfoBaseMsg {
 public:
  int32_t m_activeUsers = 0;
};

class RestartServerMsg : public QOVRACBMessage {
 public:
  char m_serverCode[64] = {};
  char m_domainId[64] = {};
  int32_t m_serverType = 0;
};

// A server-status report pushed by the management or picture server.
class ServerStatusNotifyMsg : public QOVRACBMessage {
 public:
  char m_domainId[64] = {};
  char m_version[64] = {};
  int32_t m_platformStatus = 0;
  std::vector<ServerStatusInfo> m_servers;  // type, code and status filled
};

}  // namespace Qovra
