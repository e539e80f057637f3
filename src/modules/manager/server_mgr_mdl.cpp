/*
 * Routes requests to server modules (device, picture and alarm servers) by command number, and
 * creates those modules when a server list arrives. Most requests are resolved from channel to
 * device to server to module and then posted on, so their answers bypass this object. When the
 * module is not yet known, the request is parked, the device's server is queried, and the answer
 * flushes or fails what waits under that key. Alarm commands go to one logged-in server or, for
 * two commands, to all of them as copies whose results are merged. The routing maps belong to the
 * worker until Stop has ended it.
 */
#include "modules/manager/server_mgr_mdl.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/d_logger.h"
#include "core/alarm_msgs.h"
#include "core/gbt_msgs.h"
#include "core/general_msgs.h"
#include "core/intelligent_msgs.h"
#include "core/internal_msgs.h"
#include "core/pec_msgs.h"
#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module_capabilities.h"
#include "core/qovra_server_module_factory.h"
#include "devicegroup/dgroup_parser.h"

namespace Qovra {

namespace {

// Lookups that only learn a device's server ahead of a stream: nothing is
// parked under them.
constexpr int32_t kLookupAhead = 1;
// Echoed back in the lookup's answer: every kind other than kLookupAhead goes on to flush or fail
// the requests parked under the answer's id.
constexpr int32_t kLookupForParked = 2;
// Change type of the add notice a new server module gets.
constexpr int32_t kServerAdded = 1;

// A routing key or device id is at most 63 characters, as the lookup sends.
std::string KeyText(const char (&field)[64]) { return std::string(field, strnlen(field, 63)); }

// The cast is checked because the command number alone does not prove the body's class; a mismatch
// gives null, which RouteToDevice turns into kReplyNotHandled.
template <class Body>
const char* CameraKey(QOVRACBMessage& body) {
  auto* b = dynamic_cast<Body*>(&body);
  return b != nullptr ? b->m_cameraId : nullptr;
}
template <class Body>
void WriteServerId(QOVRACBMessage& body, const char* serverId) {
  if (auto* b = dynamic_cast<Body*>(&body)) orb::DFieldCopy(b->m_serverId, serverId);
}
const char* GbtKey(QOVRACBMessage& body) {
  auto* b = dynamic_cast<GBTBaseMsg*>(&body);
  return b != nullptr ? b->m_deviceId : nullptr;
}
const char* PesKey(QOVRACBMessage& body) {
  auto* b = dynamic_cast<PesBaseMsg*>(&body);
  return b != nullptr ? b->m_id : nullptr;
}

// Each alarm-server module gets its own copy of a request sent to all.
orb::DRef<QOVRAMessage> CopyForFanOut(const QOVRAMessage& msg) {
  // Fills a fresh message by body class, since each copy is answered on its own and carries its
  // own result. Only the two classes below can be copied; other bodies give null, as does a failed
  // allocation, and RouteToAds then counts kReplyNotSent for that server.
  const QOVRACBMessage* from = msg.GetBody();
  orb::DRef<QOVRAMessage> copy = QOVRAMessage::Create(from->m_cmdId);
  QOVRACBMessage* to = copy ? copy->GetBody() : nullptr;
  if (to == nullptr) return nullptr;
  // The copies keep the original's sequence number.
  to->m_seq = from->m_seq;
  if (auto* enable = msg.GetBodyAs<SetAlarmEnableMsg>()) {
    auto* out = copy->GetBodyAs<SetAlarmEnableMsg>();
    if (out == nullptr) return nullptr;
    // An empty document is skipped, so only a non-empty one can make the copy fail.
    if (enable->m_document.Length() > 0 &&
        !out->m_document.Assign(enable->m_document.Data(), enable->m_document.Length())) {
      return nullptr;
    }
    return copy;
  }
  if (auto* invalidate = msg.GetBodyAs<NotifySchemeInvalidateMsg>()) {
    auto* out = copy->GetBodyAs<NotifySchemeInvalidateMsg>();
    if (out == nullptr) return nullptr;
    out->m_schemeId = invalidate->m_schemeId;
    out->m_notifyType = invalidate->m_notifyType;
    return copy;
  }
  return nullptr;
}

// Must stay in step with CopyForFanOut: a command added here without a branch there would get no
// copies and fail on every server as soon as there are two.
bool GoesToEveryAds(int32_t cmdId) {
  return cmdId == kCmdSetAlarmEnable || cmdId == kCmdNotifySchemeInvalidate;
}

}  // namespace

// One range of commands: the server that serves them, how the body names
// the device (a channel id whose device is looked up, or a device id), and
// where the server id is written before the request goes on.
struct ServerMgrMdl::RouteRow {
  int32_t first;
  int32_t last;
  Target target;
  // True when key yields a channel id that must first be turned into a device id through the main
  // tree.
  bool byChannel;
  const char* (*key)(QOVRACBMessage& body);  // null: the body is of another class
  // Null when the request goes on without a server id in its body.
  void (*writeServerId)(QOVRACBMessage& body, const char* serverId);
};

// Both bounds are inclusive and the ranges do not overlap, so the order of the rows does not
// matter. Numbers in the gaps have no row: 549 goes to the device servers, 550 to 552 are not
// handled, 553 goes to the picture servers.
const ServerMgrMdl::RouteRow* ServerMgrMdl::RowOf(int32_t cmdId) {
  static const RouteRow kRows[] = {
      {203, 215, Target::kDms, true, &CameraKey<ServerBaseMsg>, &WriteServerId<ServerBaseMsg>},
      {502, 549, Target::kDms, true, &CameraKey<IntelligentBaseMsg>,
       &WriteServerId<IntelligentBaseMsg>},
      {1102, 1199, Target::kDms, false, &GbtKey, &WriteServerId<GBTBaseMsg>},
      {553, 557, Target::kPes, true, &PesKey, nullptr},
      {452, 499, Target::kAds, false, nullptr, nullptr},
  };
  for (const RouteRow& row : kRows) {
    if (cmdId >= row.first && cmdId <= row.last) return &row;
  }
  return nullptr;
}

ServerMgrMdl::ServerMgrMdl(QOVRAModuleEnv* env) : QOVRAModule(kModuleServerMgr, env) {}

// Stop has to run here, while the maps still exist: a worker that outlived this destructor would
// use destroyed members.
ServerMgrMdl::~ServerMgrMdl() {
  Stop();
  StopWorkers();
  ORB_LOG_INFO(kLogModule, "ServerMgrMdl::~ServerMgrMdl");
}

// A non-zero return is the immediate result; 0 means the request was taken over and is answered
// separately.
int32_t ServerMgrMdl::DealWithOneRequest(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  const int32_t cmdId = msg->GetBody()->m_cmdId;
  ORB_LOG_INFO(kLogModule, "ServerMgrMdl::DealWithOneRequest cmd[%d]", cmdId);
  const RouteRow* row = RowOf(cmdId);
  if (row == nullptr) return kReplyNotHandled;
  // This branch must come before RouteToDevice, which calls the row's key function; the alarm row
  // has none.
  if (row->target == Target::kAds) return RouteToAds(msg);
  return RouteToDevice(*row, msg);
}

int32_t ServerMgrMdl::RouteToDevice(const RouteRow& row, QOVRAMessage* msg) {
  const char* field = row.key(*msg->GetBody());
  if (field == nullptr) return kReplyNotHandled;
  const std::string key(field, strnlen(field, 63));
  // A national-standard device id is used unchanged: looking it up as a
  // channel would cut it at its "$".
  std::string device = key;
  if (row.byChannel && m_env != nullptr) {
    orb::DStr found;
    m_env->GetMainTree()->GetDevIdByChnlId(orb::DStr(key.c_str()), found);
    device = found.c_str();
  }
  std::string serverId;
  QOVRAModule* module =
      row.target == Target::kDms ? FindDmsModule(device, &serverId) : FindPesModule(device);
  // Returns 0 even if the lookup could not be sent, because FailParked has then already answered
  // the request; an error code here would report it a second time.
  if (module == nullptr) {
    ParkRequest(key, msg, row);
    return 0;
  }
  // Written before posting, since afterwards another module's thread may be reading the body.
  if (row.writeServerId != nullptr) row.writeServerId(*msg->GetBody(), serverId.c_str());
  if (PassOn(msg, module) != 0) {
    return row.target == Target::kDms ? kReplyNoDmsSession : kReplyNoPesModule;
  }
  return 0;
}

int32_t ServerMgrMdl::RouteToAds(QOVRAMessage* msg) {
  // No alarm server: the caller hears so now rather than at its time-out.
  if (m_adsModules.empty()) return kReplyNoAdsSession;
  const int32_t cmdId = msg->GetBody()->m_cmdId;
  // With a single server no copy is needed, so the original itself is passed on, even for a
  // command meant for all.
  if (!GoesToEveryAds(cmdId) || m_adsModules.size() == 1) {
    // The first server by id that is logged in; with none, the first
    // answers for itself.
    QOVRAModule* target = m_adsModules.begin()->second.Get();
    for (auto& ads : m_adsModules) {
      auto* state = dynamic_cast<ServerLoginState*>(ads.second.Get());
      // A module that does not expose a login state counts as logged in and is chosen.
      if (state == nullptr || state->IsServerLoggedIn()) {
        target = ads.second.Get();
        break;
      }
    }
    return PassOn(msg, target) == 0 ? 0 : kReplyNoAdsSession;
  }
  // Each fan-out gets its own id, which ties the copies to the one original. For example, with
  // three servers and one failed post, pending is 2 and firstFailure is kReplyNoAdsSession; two
  // answers of 0 bring pending to 0, and the original is still answered with kReplyNoAdsSession.
  const int32_t id = ++m_nextFanOut;
  FanOut& fan = m_fanOuts[id];
  fan.original = msg;
  for (auto& ads : m_adsModules) {
    orb::DRef<QOVRAMessage> copy = CopyForFanOut(*msg);
    if (copy && QOVRAMessage::Post(copy.Get(), ads.second.Get(), this, true) == 0) {
      // Holding a reference keeps the copy alive, so its address stays a unique key until the
      // answer arrives.
      m_fanOutCopies[copy.Get()] = FanOutCopy{copy, id};
      ++fan.pending;
    } else if (fan.firstFailure == 0) {
      fan.firstFailure = copy ? kReplyNoAdsSession : kReplyNotSent;
    }
  }
  // Nothing is on its way, so no answer would ever complete this entry. The result is read before
  // the erase because fan refers into the map.
  if (fan.pending == 0) {
    const int32_t result = fan.firstFailure != 0 ? fan.firstFailure : kReplyNoAdsSession;
    m_fanOuts.erase(id);
    return result;
  }
  return 0;
}

// Merges one copy's answer: the first non-zero result is kept, and the last answer outstanding
// releases the original. A message that is not a known copy is ignored.
void ServerMgrMdl::OnFanOutAnswer(QOVRAMessage* copy) {
  auto found = m_fanOutCopies.find(copy);
  if (found == m_fanOutCopies.end()) return;
  const int32_t id = found->second.fanOut;
  const int32_t result = copy->GetBody()->m_result;
  m_fanOutCopies.erase(found);
  auto fan = m_fanOuts.find(id);
  if (fan == m_fanOuts.end()) return;
  if (result != 0 && fan->second.firstFailure == 0) fan->second.firstFailure = result;
  if (--fan->second.pending > 0) return;
  // The original is moved out and the entry erased before the response, so the fan-out is finished
  // by the time the caller hears.
  orb::DRef<QOVRAMessage> original = std::move(fan->second.original);
  const int32_t answer = fan->second.firstFailure;
  m_fanOuts.erase(fan);
  QOVRAMessage::Response(original.Get(), answer);
}

// Names the callback module, not this one, as the receiver of the answer, so a request passed on
// leaves nothing to track here.
int32_t ServerMgrMdl::PassOn(QOVRAMessage* msg, QOVRAModule* module) {
  QOVRAModule* callback = m_env != nullptr ? m_env->GetModule(kModuleCallback) : nullptr;
  return QOVRAMessage::Post(msg, module, callback, true);
}

// Goes through three maps: device to server id, server id to integer key, key to module. An empty
// server id records a failed lookup and counts as unknown. serverId is written only on success,
// and the returned pointer is borrowed from the map.
QOVRAModule* ServerMgrMdl::FindDmsModule(const std::string& device, std::string* serverId) const {
  auto server = m_devServers.find(device);
  if (server == m_devServers.end() || server->second.empty()) return nullptr;
  auto key = m_dmsKeys.find(server->second);
  if (key == m_dmsKeys.end()) return nullptr;
  auto module = m_dmsModules.find(key->second);
  if (module == m_dmsModules.end()) return nullptr;
  if (serverId != nullptr) *serverId = server->second;
  return module->second.Get();
}

// Picture-server modules are stored directly by server id, so the integer key step is absent.
QOVRAModule* ServerMgrMdl::FindPesModule(const std::string& device) const {
  auto server = m_devServers.find(device);
  if (server == m_devServers.end() || server->second.empty()) return nullptr;
  auto module = m_pesModules.find(server->second);
  return module != m_pesModules.end() ? module->second.Get() : nullptr;
}

// Only the first request under a key sends a lookup; later ones join the queue and share its
// answer.
void ServerMgrMdl::ParkRequest(const std::string& key, QOVRAMessage* msg, const RouteRow& row) {
  Parked& parked = m_parked[key];
  const bool first = parked.msgs.empty();
  parked.target = row.target;
  parked.msgs.emplace_back(msg);
  // Must be the last step: a lookup that cannot be sent makes FailParked erase the entry, which
  // leaves the parked reference dangling.
  if (first) QueryDevServer(key, row);
}

void ServerMgrMdl::QueryDevServer(const std::string& key, const RouteRow& row) {
  const int32_t failure = row.target == Target::kDms ? kReplyNoDmsSession : kReplyNoPesModule;
  orb::DRef<QOVRAMessage> query = QOVRAMessage::Create(kCmdQueryDevServer);
  auto* body = query ? query->GetBodyAs<QueryDevServerMsg>() : nullptr;
  if (body == nullptr || m_env == nullptr) {
    FailParked(key, failure);
    return;
  }
  // The answer needs both ids: m_id finds the parked requests, m_deviceId names the cache entry.
  // If channel C7 belongs to device D1, requests wait under C7 while the server is remembered
  // under D1, so a later request for another channel of D1 needs no lookup.
  orb::DFieldCopy(body->m_id, key.c_str());
  std::string device = key;
  if (row.byChannel) {
    orb::DStr found;
    m_env->GetMainTree()->GetDevIdByChnlId(orb::DStr(key.c_str()), found);
    device = found.c_str();
  }
  orb::DFieldCopy(body->m_deviceId, device.c_str());
  body->m_requestKind = kLookupForParked;
  body->m_serverType = row.target == Target::kDms ? kServerTypeDms : kServerTypePes;
  body->m_seq = m_env->NextRequestSeq();
  if (QOVRAMessage::Post(query.Get(), m_env->GetModule(kModuleCms), this, true) != 0) {
    // No management-server client to ask: nothing would ever answer.
    FailParked(key, failure);
  }
}

int32_t ServerMgrMdl::DealWithOneResponse(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  if (auto* list = msg->GetBodyAs<GetServerListMsg>()) {
    OnServerList(*list);
  } else if (auto* lookup = msg->GetBodyAs<QueryDevServerMsg>()) {
    OnDevServerAnswer(*lookup);
  } else {
    // Whatever is neither a server list nor a lookup is taken for the answer to a fan-out copy.
    OnFanOutAnswer(msg);
  }
  return 0;
}

// Records the server first, as the Find calls below read it from m_devServers. A failed lookup is
// not final: the empty entry counts as unknown, so the next request asks again.
void ServerMgrMdl::OnDevServerAnswer(QueryDevServerMsg& answer) {
  const std::string device = KeyText(answer.m_deviceId);
  // A failed lookup leaves the server id empty: the device stays unknown.
  m_devServers[device] =
      answer.m_result == 0
          ? std::string(answer.m_serverId, strnlen(answer.m_serverId, sizeof(answer.m_serverId) - 1))
          : std::string();
  if (answer.m_requestKind == kLookupAhead) return;
  const std::string key = KeyText(answer.m_id);
  if (answer.m_serverType == kServerTypePes) {
    QOVRAModule* pes = FindPesModule(device);
    if (pes == nullptr) {
      FailParked(key, kReplyNoPesModule);
    } else {
      FlushParked(key, pes, m_devServers[device]);
    }
    return;
  }
  std::string serverId;
  QOVRAModule* dms = FindDmsModule(device, &serverId);
  if (dms == nullptr) {
    FailParked(key, kReplyNoDmsSession);
  } else {
    FlushParked(key, dms, serverId);
  }
}

void ServerMgrMdl::FlushParked(const std::string& key, QOVRAModule* module,
                               const std::string& serverId) {
  // The waiting messages are taken out and the entry erased before anything is posted, so a later
  // request under this key starts afresh.
  auto parked = m_parked.find(key);
  if (parked == m_parked.end()) return;
  std::vector<orb::DRef<QOVRAMessage>> msgs = std::move(parked->second.msgs);
  const Target target = parked->second.target;
  m_parked.erase(parked);
  for (auto& msg : msgs) {
    // The row is looked up for each message because different commands can wait under one key, for
    // instance 203 and 502, whose bodies are of different classes.
    const RouteRow* row = RowOf(msg->GetBody()->m_cmdId);
    if (row != nullptr && row->writeServerId != nullptr) {
      row->writeServerId(*msg->GetBody(), serverId.c_str());
    }
    if (PassOn(msg.Get(), module) != 0) {
      // These requests were already accepted with 0, so a failed post must be answered here.
      QOVRAMessage::Response(msg.Get(),
                             target == Target::kDms ? kReplyNoDmsSession : kReplyNoPesModule);
    }
  }
}

void ServerMgrMdl::FailParked(const std::string& key, int32_t result) {
  auto parked = m_parked.find(key);
  if (parked == m_parked.end()) return;
  std::vector<orb::DRef<QOVRAMessage>> msgs = std::move(parked->second.msgs);
  m_parked.erase(parked);
  for (auto& msg : msgs) QOVRAMessage::Response(msg.Get(), result);
}

// Only adds servers: one that is missing from a later list keeps its module. Unknown server types
// are ignored.
void ServerMgrMdl::OnServerList(GetServerListMsg& list) {
  const char* queueName = nullptr;
  switch (list.m_serverType) {
    case kServerTypeDms:
      queueName = kDmsQueueName;
      break;
    case kServerTypeAds:
      queueName = kAdsQueueName;
      break;
    case kServerTypePes:
      queueName = kPesQueueName;
      break;
    default:
      return;
  }
  const auto type = static_cast<int32_t>(list.m_serverType);
  for (const auto& server : list.m_servers) {
    const std::string id = server.first.c_str();
    if (type == kServerTypeDms ? m_dmsKeys.count(id) != 0
                               : (type == kServerTypeAds ? m_adsModules : m_pesModules).count(id) != 0) {
      continue;  // known servers keep their module and addresses
    }
    orb::DRef<QOVRAModule> module = StartServerModule(type, queueName, id, list);
    if (!module) continue;
    // The lock is for the count methods, which other threads may call. It is taken after the
    // module has started, so they do not wait for that.
    platform::ScopedLock guard(m_countLock);
    if (type == kServerTypeDms) {
      // m_env is not null here, because StartServerModule returns a module only when the
      // environment supplied a factory.
      const int32_t key = m_env->NextRequestSeq();
      m_dmsModules[key] = std::move(module);
      m_dmsKeys[id] = key;
    } else if (type == kServerTypeAds) {
      m_adsModules[id] = std::move(module);
    } else {
      m_pesModules[id] = std::move(module);
    }
  }
}

// Returns a started module with its add notice posted, or null. A server that gets null is not
// recorded, so the next list that names it tries again.
orb::DRef<QOVRAModule> ServerMgrMdl::StartServerModule(int32_t serverType, const char* queueName,
                                                       const std::string& serverId,
                                                       const GetServerListMsg& list) {
  ServerModuleFactory* factory = m_env != nullptr ? m_env->GetServerModuleFactory() : nullptr;
  // Stays 0 when the management-server module offers no session user.
  uint32_t userId = 0;
  if (m_env != nullptr) {
    if (auto* user = m_env->GetCapability<CmsSessionUser>(kModuleCms)) userId = user->CmsUserId();
  }
  orb::DRef<QOVRAModule> module =
      factory != nullptr ? factory->MakeServerModule(serverType, serverId.c_str(), userId) : nullptr;
  if (!module) {
    // Its commands are answered as for a server without a module.
    ORB_LOG_INFO(kLogModule, "ServerMgrMdl no module for server[%s] type[%d]", serverId.c_str(),
                 serverType);
    return nullptr;
  }
  module->SetThreadName(queueName);
  if (module->Start() != orb::DMessageQueue::kOk) {
    ORB_LOG_ERROR(kLogModule, "ServerMgrMdl module of server[%s] does not start", serverId.c_str());
    return nullptr;
  }
  orb::DRef<QOVRAMessage> notice = QOVRAMessage::Create(kCmdSeverChangeNotify);
  auto* add = notice ? notice->GetBodyAs<SeverChangeNotifyMsg>() : nullptr;
  if (add == nullptr) {
    // The module is already running, so it has to be stopped before its reference is dropped.
    module->Stop();
    return nullptr;
  }
  add->m_changeType = kServerAdded;
  add->m_serverType = serverType;
  orb::DFieldCopy(add->m_serverId, serverId.c_str());
  auto addrs = list.m_servers.find(orb::DStr(serverId.c_str()));
  if (addrs != list.m_servers.end()) add->m_addrs = addrs->second;
  QOVRAMessage::Post(notice.Get(), module.Get(), nullptr, false);
  return module;
}

// Forgets only the server of a removed device; modules and parked requests stay. Other notices are
// accepted without effect.
int32_t ServerMgrMdl::DealWithOneNotify(QOVRAMessage* msg) {
  if (msg == nullptr || msg->GetBody() == nullptr) return kReplyNoBody;
  auto* change = msg->GetBodyAs<OrgChangeMsg>();
  if (change != nullptr && change->m_changeType == kOrgChangeDevicesRemoved) {
    // The next request for the device asks the management server again.
    m_devServers.erase(std::string(change->m_text, strnlen(change->m_text, sizeof(change->m_text))));
  }
  return 0;
}

// Ends the worker, answers everything still waiting, then stops the server modules. A repeated
// call finds the maps empty and has nothing left to answer.
int32_t ServerMgrMdl::Stop() {
  platform::ScopedLock serial(m_stopLock);
  // The worker ends first, so that nothing else touches the maps below.
  const int32_t stopped = QOVRAModule::Stop();
  // Called on its own worker, the thread cannot be ended from here, so the maps stay untouched for
  // a later call from another thread.
  if (stopped == orb::DMessageQueue::kOnOwnWorker) return stopped;
  std::map<std::string, Parked> parked = std::move(m_parked);
  m_parked.clear();
  for (auto& key : parked) {
    const int32_t result =
        key.second.target == Target::kPes ? kReplyNoPesModule : kReplyNoDmsSession;
    for (auto& msg : key.second.msgs) QOVRAMessage::Response(msg.Get(), result);
  }
  std::map<int32_t, orb::DRef<QOVRAModule>> dms;
  std::map<std::string, orb::DRef<QOVRAModule>> ads;
  std::map<std::string, orb::DRef<QOVRAModule>> pes;
  {
    // The maps are emptied under the lock, but the modules are stopped outside it, so the count
    // methods do not wait for their threads to end.
    platform::ScopedLock guard(m_countLock);
    dms.swap(m_dmsModules);
    ads.swap(m_adsModules);
    pes.swap(m_pesModules);
  }
  for (auto& m : dms) m.second->Stop();
  for (auto& m : ads) m.second->Stop();
  for (auto& m : pes) m.second->Stop();
  // The copies still out are answered to a stopped queue: their callers
  // hear now.
  m_fanOutCopies.clear();
  // Answers each original once, whatever partial results its copies had gathered.
  for (auto& fan : m_fanOuts) QOVRAMessage::Response(fan.second.original.Get(), kReplyNoAdsSession);
  m_fanOuts.clear();
  m_dmsKeys.clear();
  m_devServers.clear();
  ORB_LOG_INFO(kLogModule, "ServerMgrMdl::StopMdlMgr");
  return stopped;
}

size_t ServerMgrMdl::DmsModuleCount() const {
  platform::ScopedLock guard(m_countLock);
  return m_dmsModules.size();
}
size_t ServerMgrMdl::AdsModuleCount() const {
  platform::ScopedLock guard(m_countLock);
  return m_adsModules.size();
}
size_t ServerMgrMdl::PesModuleCount() const {
  platform::ScopedLock guard(m_countLock);
  return m_pesModules.size();
}

}  // namespace Qovra
