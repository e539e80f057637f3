/*
 * Moves server status from the platform's XML into command bodies. Each request handler checks the
 * command's body and has the module send a request; when the answer arrives with the waiting
 * command, the document is parsed into plain structs, the wanted server is picked, its values are
 * copied and the command is answered last. One table of description commands ties this together:
 * it decides which commands are accepted, how their server is found and which counters they get. A
 * pushed report goes through the same parser but ends as a notice to the callback module instead
 * of an answer.
 */
#include "modules/cms/cms_server_status.h"

#include <pugixml.hpp>

#include <string>

#include "base/d_logger.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/server_info_msgs.h"
#include "protocol/cfl_number.h"
#include "protocol/messages/extended/cfl_get_server_desc.h"
#include "protocol/messages/extended/cfl_get_servers_status.h"

namespace Qovra {

namespace {

// pugixml hands back an empty attribute with the value "" when the name is missing, so no test is
// needed here and the number parser gets an empty text rather than null.
int32_t Int32Of(const pugi::xml_node& node, const char* name) {
  return protocol::ParseSigned32(node.attribute(name).value());
}
int64_t Int64Of(const pugi::xml_node& node, const char* name) {
  return protocol::ParseSigned64(node.attribute(name).value());
}
orb::DStr TextOf(const pugi::xml_node& node, const char* name) {
  return orb::DStr(node.attribute(name).value());
}

// One entry of every child element called name, in document order.
template <class Entry, class Read>
void ReadChildren(const pugi::xml_node& server, const char* name, std::vector<Entry>* out, Read read) {
  // Direct children only: an element of the same name nested deeper is not seen. With no such
  // child the vector stays empty, which is what the counter functions later test for.
  for (pugi::xml_node child : server.children(name)) {
    Entry entry;
    read(child, entry);
    out->push_back(std::move(entry));
  }
}

void ReadFlow(const pugi::xml_node& n, ServerFlowStatus& e) {
  e.inputNum = Int32Of(n, "inputNum");
  e.storageNum = Int32Of(n, "storageNum");
  e.outputNum = Int32Of(n, "outputNum");
}

// The attributes describe the server as a whole, the child elements its parts. Both carry disk
// figures: diskUsed and diskTotal here are the server's own, while each "Disk" child has its own
// pair, and a description reports the two in separate fields.
void ReadServer(const pugi::xml_node& n, ServerStatus& s) {
  s.code = Int32Of(n, "code");
  s.type = Int32Of(n, "type");
  s.version = TextOf(n, "version");
  s.cpu = Int32Of(n, "cpu");
  s.memUsed = Int32Of(n, "memUsed");
  s.diskUsed = Int64Of(n, "diskUsed");
  s.diskTotal = Int64Of(n, "diskTotal");
  s.status = Int32Of(n, "status");
  s.org = TextOf(n, "org");
  s.ip = TextOf(n, "ip");
  s.port = Int32Of(n, "port");
  s.name = TextOf(n, "name");
  ReadChildren(n, "User", &s.users,
               [](const pugi::xml_node& c, ServerUserStatus& e) { e.activeNum = Int32Of(c, "activeNum"); });
  ReadChildren(n, "Stream", &s.streams, [](const pugi::xml_node& c, ServerStreamStatus& e) {
    e.inputNum = Int32Of(c, "inputNum");
    e.outputNum = Int32Of(c, "outputNum");
  });
  ReadChildren(n, "Record", &s.records, &ReadFlow);
  ReadChildren(n, "Device", &s.devices, [](const pugi::xml_node& c, ServerDeviceStatus& e) {
    e.activeNum = Int32Of(c, "activeNum");
    e.totalNum = Int32Of(c, "totalNum");
  });
  ReadChildren(n, "Channel", &s.channels,
               [](const pugi::xml_node& c, ServerChannelStatus& e) { e.activeNum = Int32Of(c, "activeNum"); });
  ReadChildren(n, "Alarm", &s.alarms,
               [](const pugi::xml_node& c, ServerAlarmStatus& e) { e.totalNum = Int32Of(c, "totalNum"); });
  ReadChildren(n, "Picture", &s.pictures, &ReadFlow);
  ReadChildren(n, "Net", &s.nets, [](const pugi::xml_node& c, ServerNetStatus& e) {
    e.netIn = Int64Of(c, "netIn");
    e.netOut = Int64Of(c, "netOut");
  });
  ReadChildren(n, "Disk", &s.disks, [](const pugi::xml_node& c, ServerDiskStatus& e) {
    e.name = TextOf(c, "name");
    e.diskIn = Int64Of(c, "diskIn");
    e.diskOut = Int64Of(c, "diskOut");
    e.diskUsed = Int64Of(c, "diskUsed");
    e.diskTotal = Int64Of(c, "diskTotal");
  });
}

// The server entry of a command body: the code as decimal text, the texts
// cut to their fields.
ServerStatusInfo EntryOf(const ServerStatus& s, bool full) {
  ServerStatusInfo e;
  e.m_type = s.type;
  orb::DFieldCopy(e.m_code, std::to_string(s.code));
  e.m_status = s.status;
  // A pushed report stops here with type, code and status; the remaining fields keep the entry's
  // initial values. A status list asks for the full entry.
  if (!full) return e;
  orb::DFieldCopy(e.m_name, s.name.c_str());
  orb::DFieldCopy(e.m_org, s.org.c_str());
  orb::DFieldCopy(e.m_ip, s.ip.c_str());
  e.m_port = s.port;
  return e;
}

// Which servers of the document a description command examines.
enum class MatchRule {
  // When the first server does not match, the search ends without a result, even if a later one
  // would match.
  kFirstServer,  // only the first "Server"
  kLastMatch,    // every "Server": the last that matches
  kFirstMatch,   // every "Server" up to the first that matches
};

// A description command: how it finds its server and which counters of
// the server it copies (each from the first child of its kind, untouched
// when the server has none).
struct DescriptionRow {
  int32_t cmdId;
  MatchRule rule;
  // Gets the body by its base class and casts it down itself. It runs after a matching server has
  // been found and the common fields are set.
  void (*counters)(const ServerStatus& s, QueryServerInfoBaseMsg& body);
};

// Null when the body is of another class than the row expects. Callers test for this and then copy
// nothing, so the command keeps just the common fields.
template <class Body>
Body* As(QueryServerInfoBaseMsg& body) {
  return dynamic_cast<Body*>(&body);
}

// The counters several kinds share, from the first child of their kind.
template <class Body>
void CopyDevices(const ServerStatus& s, Body* t) {
  // Leaving early keeps whatever the fields held before; they are not set to 0.
  if (s.devices.empty()) return;
  t->m_activeDevices = s.devices[0].activeNum;
  t->m_totalDevices = s.devices[0].totalNum;
}
template <class Body>
void CopyDevicesAndChannels(const ServerStatus& s, Body* t) {
  // The early return inside CopyDevices ends that function alone, so a server with channels but no
  // "Device" child still gets its channel count.
  CopyDevices(s, t);
  if (!s.channels.empty()) t->m_activeChannels = s.channels[0].activeNum;
}
// A whole row's counters: the active users.
template <class Body>
void CopyUsers(const ServerStatus& s, QueryServerInfoBaseMsg& b) {
  auto* t = As<Body>(b);
  if (t != nullptr && !s.users.empty()) t->m_activeUsers = s.users[0].activeNum;
}
template <class Body>
void CopyNet(const ServerStatus& s, Body* t) {
  if (s.nets.empty()) return;
  t->m_netIn = s.nets[0].netIn;
  t->m_netOut = s.nets[0].netOut;
}

// The first disk's use and the quotient the server's rule gives: total
// over used, unsigned, 0 when nothing is used.
template <class Body>
void CopyDisk(const ServerStatus& s, Body* t) {
  if (s.disks.empty()) return;
  const ServerDiskStatus& disk = s.disks[0];
  t->m_storeDiskUsed = disk.diskUsed;
  t->m_storeDiskTotal = disk.diskTotal;
  // Whole-number division: total 1000 and used 250 give 4, total 999 gives 3. A negative used
  // turns into a huge unsigned value, so with an ordinary total the quotient is 0. Unsigned
  // division also avoids the signed overflow of the smallest value divided by -1.
  const auto used = static_cast<uint64_t>(disk.diskUsed);
  t->m_diskRatio =
      used == 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(disk.diskTotal) / used);
}

// A new description command needs one row here: the request table, the check before sending and
// the handling of the answer all read this array. The lambdas capture nothing, as they must to
// convert to plain function pointers.
const DescriptionRow kDescriptionRows[] = {
    {kCmdQueryCMSInfo, MatchRule::kFirstServer, &CopyUsers<QueryCMSInfoMsg>},
    {kCmdQueryDMSInfo, MatchRule::kFirstServer,
     [](const ServerStatus& s, QueryServerInfoBaseMsg& b) {
       auto* t = As<QueryDMSInfoMsg>(b);
       if (t == nullptr) return;
       CopyDevicesAndChannels(s, t);
       if (!s.alarms.empty()) t->m_alarmTotal = s.alarms[0].totalNum;
     }},
    {kCmdQueryADSInfo, MatchRule::kLastMatch,
     [](const ServerStatus& s, QueryServerInfoBaseMsg& b) {
       auto* t = As<QueryADSInfoMsg>(b);
       if (t != nullptr && !s.alarms.empty()) t->m_alarmTotal = s.alarms[0].totalNum;
     }},
    {kCmdQueryMTSInfo, MatchRule::kFirstMatch,
     [](const ServerStatus& s, QueryServerInfoBaseMsg& b) {
       auto* t = As<QueryMTSInfoMsg>(b);
       if (t == nullptr) return;
       if (!s.streams.empty()) {
         t->m_streamInputs = s.streams[0].inputNum;
         t->m_streamOutputs = s.streams[0].outputNum;
       }
       CopyNet(s, t);
     }},
    {kCmdQuerySSInfo, MatchRule::kFirstServer,
     [](const ServerStatus& s, QueryServerInfoBaseMsg& b) {
       auto* t = As<QuerySSInfoMsg>(b);
       if (t == nullptr) return;
       if (!s.records.empty()) {
         t->m_recordInputs = s.records[0].inputNum;
         t->m_recordStorage = s.records[0].storageNum;
         t->m_recordOutputs = s.records[0].outputNum;
       }
       CopyNet(s, t);
       // This return has to stay behind the record and net counters, otherwise a server without a
       // "Disk" child would lose those too. It also guards the two reads of disks[0] below.
       if (s.disks.empty()) return;
       t->m_diskIn = s.disks[0].diskIn;
       t->m_diskOut = s.disks[0].diskOut;
       CopyDisk(s, t);
     }},
    {kCmdQueryVMSInfo, MatchRule::kFirstServer,
     [](const ServerStatus& s, QueryServerInfoBaseMsg& b) {
       if (auto* t = As<QueryVMSInfoMsg>(b)) CopyDevices(s, t);
     }},
    // The picture server's own kinds: the first server.
    {kCmdQueryPTSInfo, MatchRule::kFirstServer,
     [](const ServerStatus& s, QueryServerInfoBaseMsg& b) {
       auto* t = As<QueryPTSInfoMsg>(b);
       if (t == nullptr) return;
       CopyDevicesAndChannels(s, t);
       if (!s.pictures.empty()) {
         t->m_picInputs = s.pictures[0].inputNum;
         t->m_picStorage = s.pictures[0].storageNum;
         t->m_picOutputs = s.pictures[0].outputNum;
       }
       CopyNet(s, t);
       // Disk use and quotient only; this command does not copy the disk's in and out rates,
       // unlike the storage row above.
       CopyDisk(s, t);
     }},
    {kCmdQueryPCSInfo, MatchRule::kFirstServer, &CopyUsers<QueryPCSInfoMsg>},
};

// The pointer refers to a constant table of static lifetime, so it can be kept. Null means that
// the id is no description command.
const DescriptionRow* DescriptionRowOf(int32_t cmdId) {
  for (const DescriptionRow& row : kDescriptionRows) {
    if (row.cmdId == cmdId) return &row;
  }
  return nullptr;
}

// The server a description asks for, or null.
const ServerStatus* WantedServer(const PlatformStatus& platform, MatchRule rule, int32_t type,
                                 int32_t code) {
  // Type and code must both match. Take servers (type 1, code 5), (2, 7), (2, 7) and a request for
  // (2, 7): kFirstServer finds nothing, kFirstMatch gives the second and kLastMatch the third.
  auto matches = [type, code](const ServerStatus& s) { return s.type == type && s.code == code; };
  const std::vector<ServerStatus>& servers = platform.servers;
  if (rule == MatchRule::kFirstServer) {
    // The result points into platform.servers, so it is valid only while the caller keeps that
    // document alive and unchanged.
    return !servers.empty() && matches(servers[0]) ? &servers[0] : nullptr;
  }
  const ServerStatus* found = nullptr;
  for (const ServerStatus& s : servers) {
    if (!matches(s)) continue;
    found = &s;
    if (rule == MatchRule::kFirstMatch) break;
  }
  return found;
}

// The server code of a command: the decimal number its text starts with,
// 0 when it does not start with one.
int32_t ServerCodeOf(const char (&text)[64]) { return protocol::ParseSigned32(orb::DFieldView(text)); }

// The sign test matters as much as the null test: callers cast the length to size_t, where a
// negative value would become an enormous one.
bool HasDocument(const ServerClientModule::ServerMessage& answer) {
  return answer.body != nullptr && answer.length > 0;
}

// The document of an answer into out; false when waiting was answered
// instead: 51 when its body is not of the answer's command (bodyFits
// false), 52 when the answer carries no document.
bool ReadAnswer(QOVRAMessage* waiting, bool bodyFits, const ServerClientModule::ServerMessage& answer,
                PlatformStatus* out) {
  // Tested first, so a body that does not fit is reported as such even when the answer is empty
  // too. After false the command has already been answered, and the caller must return without
  // answering again.
  if (!bodyFits) {
    QOVRAMessage::Response(waiting, kReplyBadBody);
    return false;
  }
  if (!HasDocument(answer)) {
    QOVRAMessage::Response(waiting, kReplyEmptyBody);
    return false;
  }
  // A text that cannot be parsed still counts as read, with an empty platform. A status list then
  // succeeds without adding servers, while a description ends in kReplyServerNotFound.
  ParseServersStatus(answer.body, static_cast<size_t>(answer.length), out);
  return true;
}

}  // namespace

// The result is reset before the first check, so each early return leaves an empty platform and
// nothing of an earlier parse survives in it.
void ParseServersStatus(const char* text, size_t length, PlatformStatus* out) {
  *out = PlatformStatus();
  if (text == nullptr || length == 0) return;
  pugi::xml_document doc;
  // The length bounds the parse: a body is not NUL-terminated.
  if (!doc.load_buffer(text, length)) return;
  // Looking up a child of a missing node gives another empty node in pugixml, so a wrong root
  // element needs no check of its own; the test below catches both cases.
  const pugi::xml_node platform = doc.child("ServersStatus").child("Platform");
  if (!platform) return;
  out->domainId = TextOf(platform, "domainID");
  out->version = TextOf(platform, "version");
  out->status = Int32Of(platform, "status");
  for (pugi::xml_node server : platform.children("Server")) {
    // The entry is created in place and filled through back(), which spares a copy of its lists.
    // That reference must not be kept, as the next emplace_back may move the elements.
    out->servers.emplace_back();
    ReadServer(server, out->servers.back());
  }
  // Goes one level down: servers and further platforms inside a subordinate platform are not
  // collected.
  for (pugi::xml_node sub : platform.children("Platform")) {
    PlatformStatus entry;
    entry.domainId = TextOf(sub, "domainID");
    entry.status = Int32Of(sub, "status");
    out->platforms.push_back(std::move(entry));
  }
}

// ---------------------------------------------------------------- builders

int32_t CmsServerStatus::HandleQueryServerList(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryServerListMsg>();
  if (body == nullptr) return kReplyNoBody;
  return m_module.SendRequest<CFLGetServersStatusRequest>(msg, [&](CFLGetServersStatusRequest& r) {
    r.m_host[0] = '\0';
    r.m_port = 0;
    // A domain holding "&" is refused by the encoder (answered 2).
    const std::string_view domain = orb::DFieldView(body->m_domainId);
    r.m_domainID.Assign(domain.data(), static_cast<int32_t>(domain.size()));
    r.m_level = body->m_level;
  });
}

namespace {

// The fields the description and restart requests share.
template <class Request, class Body>
void FillServerByCode(Request& r, Body& body) {
  r.m_host[0] = '\0';
  r.m_port = 0;
  const std::string_view domain = orb::DFieldView(body.m_domainId);
  r.m_domainID.Assign(domain.data(), static_cast<int32_t>(domain.size()));
  // The same conversion is used when the answer is searched, so request and match agree: a text
  // "17a" asks for server 17 and is later compared with 17.
  r.m_serverCode = ServerCodeOf(body.m_serverCode);
  r.m_serverType = body.m_serverType;
}

}  // namespace

int32_t CmsServerStatus::HandleQueryServerInfo(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<QueryServerInfoBaseMsg>();
  // A command without a row is refused before anything is sent, because its answer could not be
  // handled: the row says which server to pick and what to copy.
  if (body == nullptr || DescriptionRowOf(body->m_cmdId) == nullptr) return kReplyNoBody;
  return m_module.SendRequest<CFLGetServerDescRequest>(
      msg, [&](CFLGetServerDescRequest& r) { FillServerByCode(r, *body); });
}

int32_t CmsServerStatus::HandleRestartServer(QOVRAMessage* msg) {
  auto* body = msg->GetBodyAs<RestartServerMsg>();
  if (body == nullptr) return kReplyNoBody;
  // Whether this user may restart the server is the server's to decide.
  return m_module.SendRequest<CFLRestartServerRequest>(
      msg, [&](CFLRestartServerRequest& r) { FillServerByCode(r, *body); });
}

// ----------------------------------------------------------------- answers

void CmsServerStatus::OnServersStatusAnswer(QOVRAMessage* waiting,
                                            const ServerClientModule::ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<QueryServerListMsg>();
  PlatformStatus platform;
  if (!ReadAnswer(waiting, body != nullptr, answer, &platform)) return;
  // In append mode the version, the platform status and both lists stay as they are: a list
  // holding 3 servers gets 2 more and ends with 5. Nothing looks for duplicates. Otherwise the
  // lists are cleared first, so entries already in the body do not mix with the new ones.
  if (!m_appendServers) {
    orb::DFieldCopy(body->m_version, platform.version.c_str());
    body->m_platformStatus = platform.status;
    body->m_servers.clear();
    body->m_platforms.clear();
  }
  for (const ServerStatus& s : platform.servers) body->m_servers.push_back(EntryOf(s, true));
  for (const PlatformStatus& p : platform.platforms) {
    PlatformStatusInfo entry;
    orb::DFieldCopy(entry.m_domainId, p.domainId.c_str());
    entry.m_status = p.status;
    body->m_platforms.push_back(entry);
  }
  QOVRAMessage::Response(waiting, kReplyOk);
}

void CmsServerStatus::OnServerDescAnswer(QOVRAMessage* waiting,
                                         const ServerClientModule::ServerMessage& answer) {
  auto* body = waiting->GetBodyAs<QueryServerInfoBaseMsg>();
  // The row is null for a missing body as well, so the one test passed to ReadAnswer covers both;
  // past it, body and row can be used without further checks.
  const DescriptionRow* row = body != nullptr ? DescriptionRowOf(body->m_cmdId) : nullptr;
  PlatformStatus platform;
  if (!ReadAnswer(waiting, row != nullptr, answer, &platform)) return;
  const ServerStatus* server =
      WantedServer(platform, row->rule, body->m_serverType, ServerCodeOf(body->m_serverCode));
  // A server the document does not describe is answered kReplyServerNotFound
  // rather than 0 with every field left empty: a host cannot tell such a
  // "success" from a server that is idle.
  if (server == nullptr) {
    QOVRAMessage::Response(waiting, kReplyServerNotFound);
    return;
  }
  // One server is copied, so no field of another match is left behind.
  orb::DFieldCopy(body->m_version, server->version.c_str());
  body->m_status = server->status;
  body->m_cpu = server->cpu;
  body->m_memUsed = server->memUsed;
  body->m_diskUsed = server->diskUsed;
  body->m_diskTotal = server->diskTotal;
  // Runs before the answer goes out, so that whoever waits finds the counters filled in. Counters
  // whose element the server lacks keep their earlier values.
  row->counters(*server, *body);
  QOVRAMessage::Response(waiting, kReplyOk);
}

int32_t CmsServerStatus::OnReportServerStatus(const ServerClientModule::ServerMessage& report) {
  if (!HasDocument(report)) return -1;
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdServerStatusNotify);
  auto* body = notice ? notice->GetBodyAs<ServerStatusNotifyMsg>() : nullptr;
  if (body == nullptr) return -1;
  PlatformStatus platform;
  ParseServersStatus(report.body, static_cast<size_t>(report.length), &platform);
  orb::DFieldCopy(body->m_domainId, platform.domainId.c_str());
  orb::DFieldCopy(body->m_version, platform.version.c_str());
  body->m_platformStatus = platform.status;
  // Short entries, without name or address. Subordinate platforms in the report are not passed on.
  for (const ServerStatus& s : platform.servers) body->m_servers.push_back(EntryOf(s, false));
  if (QOVRAMessage::Post(notice.Get(), m_module.ModuleOf(kModuleCallback), nullptr, false) != 0) {
    ORB_LOG_ERROR(m_module.LogName(), "%s server-status report not posted", m_module.LogName());
    return -1;
  }
  return 0;
}

// The handlers capture this object, so it must live as long as the tables built from these rows
// can be called.
std::vector<ServerClientModule::RequestRow> CmsServerStatus::RequestRows() {
  std::vector<ServerClientModule::RequestRow> rows{
      {kCmdQueryServerList, [this](QOVRAMessage* m) { return HandleQueryServerList(m); }},
      {kCmdRestartServer, [this](QOVRAMessage* m) { return HandleRestartServer(m); }},
  };
  // All description commands share one handler, which tells them apart by the command id in the
  // body.
  for (const DescriptionRow& row : kDescriptionRows) {
    rows.push_back({row.cmdId, [this](QOVRAMessage* m) { return HandleQueryServerInfo(m); }});
  }
  return rows;
}

std::vector<ServerClientModule::AnswerRow> CmsServerStatus::AnswerRows() {
  // "RestartServer" answers nothing beyond its status: the gate answers it.
  return {
      Answer(CFLGetServersStatusRequest::kOperation,
             [this](QOVRAMessage* w, const ServerClientModule::ServerMessage& a) {
               OnServersStatusAnswer(w, a);
             }),
      Answer(CFLGetServerDescRequest::kOperation,
             [this](QOVRAMessage* w, const ServerClientModule::ServerMessage& a) {
               OnServerDescAnswer(w, a);
             }),
  };
}

}  // namespace Qovra
