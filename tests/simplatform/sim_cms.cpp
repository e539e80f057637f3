/*
 * Turns each request into an answer built from settings a test has stored beforehand. OnRequest
 * chooses the handler: media operations first, then the switch by operation number, then the
 * scheme and resource families, and a plain answer last. A handler creates the response for the
 * request, copies what it needs under RecordLock() and sends after releasing the lock, so settings
 * may change while the server runs. Login, logout and closed connections maintain the marks in
 * m_loggedIn, and the push methods use these marks to find their receivers. Logins and heartbeats
 * are recorded before they are answered, so a test can inspect them through the copying getters.
 */
#include "simplatform/sim_cms.h"

#include <algorithm>

#include "base/d_ref_obj.h"
#include "platform/clock.h"
#include "protocol/cfl_message_factory.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/text_scan.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"
#include "protocol/messages/client/cfl_cu_load_data.h"
#include "protocol/messages/client/cfl_cu_login.h"
#include "protocol/messages/client/cfl_cu_message.h"
#include "protocol/messages/client/cfl_cu_query_record.h"
#include "protocol/messages/client/cfl_cu_get_dev_dms.h"
#include "protocol/messages/client/cfl_cu_get_server_list.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree.h"
#include "protocol/messages/extended/cfl_cu_get_emap_info.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"
#include "protocol/messages/extended/cfl_cu_query_ftp_config.h"
#include "protocol/messages/extended/cfl_notify.h"
#include "protocol/messages/extended/cfl_report_server_status.h"
#include "protocol/messages/interserver/cfl_sync_time.h"

namespace simplatform {
namespace {

// The list element of a server type ("<Tag>List" of "<Tag>" entries).
const char* ServerTag(uint32_t type) {
  // A type missing here makes HandleServerList answer 400, even if SetServerList has stored
  // entries for it, so a new server type needs its case here first.
  switch (type) {
    case 4: return "DMS";
    case 11: return "PES";
    case 12: return "PCS";
    case 13: return "PTS";
    case 15: return "ASC";
    case 16: return "ADS";
    case 21: return "ADP";
    default: return nullptr;
  }
}

// Escapes text for an attribute in double quotes, the only kind written here, which is why an
// apostrophe passes unchanged. Working character by character into a new string keeps inserted
// ampersands from being escaped again: "a&b" becomes "a&amp;b".
std::string XmlAttribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The device ids of a "DeviceTree" request body.
std::vector<std::string> DeviceTreeIds(std::string_view body) {
  std::vector<std::string> ids;
  pugi::xml_document doc;
  // An unparsable body yields no ids. So does a document with another root, because pugixml
  // returns a null node whose child range is empty. A Device without an "id" still adds an empty
  // string.
  if (!doc.load_buffer(body.data(), body.size())) return ids;
  for (pugi::xml_node device : doc.child("DeviceTree").children("Device")) {
    ids.emplace_back(device.attribute("id").value());
  }
  return ids;
}

// The factory picks the object by operation number and the cast must then fit it, so operation and
// T have to belong to the same message class. Callers test the result and skip the send when it is
// empty.
template <class T>
orb::DRef<T> NewRequest(uint32_t operation) {
  orb::DRef<CFLMessageRequest> message(CFLMessageFactory::CreateRequest(operation));
  return orb::DRef<T>(CFLMessageCast<T>(message.Get()));
}

}  // namespace

SimCms::SimCms() : SimServer("simCms") {}

// Stops the server before the settings, trees and records its handlers use are destroyed.
SimCms::~SimCms() { Stop(); }

void SimCms::SetAccount(const SimCmsAccount& account) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_account = account;
}

SimCmsAccount SimCms::Account() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_account;
}

void SimCms::SetLoginRefused(int32_t status) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_refuseStatus = status;
}

// Parses into a fresh tree without the lock, so requests are still served meanwhile, and then only
// swaps the pointer. A handler that fetched the previous tree keeps it alive through its own
// shared pointer until it is done.
int SimCms::LoadTree(std::string_view document) {
  auto tree = std::make_shared<SimDeviceTree>();
  const int rc = tree->Load(document);
  if (rc != 0) return rc;
  std::lock_guard<std::mutex> lock(RecordLock());
  m_tree = std::move(tree);
  return 0;
}

int SimCms::LoadTreeFile(const char* path) {
  auto tree = std::make_shared<SimDeviceTree>();
  const int rc = tree->LoadFile(path);
  if (rc != 0) return rc;
  std::lock_guard<std::mutex> lock(RecordLock());
  m_tree = std::move(tree);
  return 0;
}

void SimCms::SetServerList(uint32_t type, const std::vector<SimServerEntry>& servers) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_serverLists[type] = servers;
}

void SimCms::SetOwnerFile(const std::string& name, const std::string& data) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_ownerFiles[name] = data;
}

void SimCms::SetEmapServer(const std::string& ip, uint32_t port) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_emapIp = ip;
  m_emapPort = port;
}

void SimCms::SetDeviceServer(const std::string& device, const std::string& serverId,
                             const std::string& addresses) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_deviceServers[device] = DeviceServer{serverId, addresses};
}

// Each call below takes RecordLock() itself, so it must not be held here. The type 11 list is
// replaced as a whole, while device entries from earlier calls stay: id "p1" with devices "d1" and
// "d2" leaves one list entry and adds or overwrites two device entries.
void SimCms::SetPesServer(const std::string& id, const std::string& listen,
                          const std::vector<std::string>& devices) {
  SetServerList(kPesServerType, {{id, listen}});
  for (const std::string& device : devices) SetDeviceServer(device, id, listen);
}

void SimCms::SetFtpConfig(uint32_t kind, const std::string& url, const std::string& user,
                          const std::string& password) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_ftpConfigs[kind] = FtpConfig{url, user, password};
}

void SimCms::SetRecordList(const std::string& camera, const std::string& packed) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_recordLists[camera] = packed;
}

std::vector<SimLoginRecord> SimCms::Logins() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_logins;
}

std::vector<SimHeartbeatRecord> SimCms::Heartbeats() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_heartbeats;
}

// Counts the true marks instead of taking the map's size, because a refused login or a logout
// leaves an entry with false. Three open connections that all logged in, one of which has logged
// out, give 2.
int32_t SimCms::LoggedInConnections() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return static_cast<int32_t>(
      std::count_if(m_loggedIn.begin(), m_loggedIn.end(), [](const auto& entry) { return entry.second; }));
}

// The returned pointer shares ownership, so the caller can read the tree without the lock even if
// LoadTree replaces it.
std::shared_ptr<const SimDeviceTree> SimCms::Tree() const {
  std::lock_guard<std::mutex> lock(RecordLock());
  return m_tree;
}

int SimCms::PushToLoggedIn(std::function<void(int32_t)> push) {
  return PushToMarked(m_loggedIn, std::move(push));
}

// Reads the account when the push is sent, so a SetAccount made before then shows in the stamp.
// Account() takes RecordLock(), so the caller must not hold it.
void SimCms::StampPush(CFLMessageRequest& message) {
  const SimCmsAccount account = Account();
  message.m_sequence = NextSequence();
  message.m_session = account.session;
  message.m_id = account.user_id;
  protocol::CopyCut(message.m_host, kHost);
  message.m_port = static_cast<uint32_t>(Port());
}

int SimCms::PushFunMessage(int16_t code, uint64_t param1, uint64_t param2, std::string_view msg1,
                           std::string_view msg2) {
  // The views may refer to text that is gone when the server thread runs the lambda, so the lambda
  // gets its own copies.
  const std::string text1(msg1);
  const std::string text2(msg2);
  return PushToLoggedIn([this, code, param1, param2, text1, text2](int32_t connection) {
    // A new message is made for each connection, and StampPush gives each one its own sequence
    // number.
    orb::DRef<CFLCUMessageRequest> message = NewRequest<CFLCUMessageRequest>(kOpFunMessage);
    if (!message) return;
    StampPush(*message);
    message->m_code = code;
    message->m_param1 = param1;
    message->m_param2 = param2;
    protocol::CopyCut(message->m_msg1, text1);
    protocol::CopyCut(message->m_msg2, text2);
    Send(connection, *message);
  });
}

// The caller supplies both step and time; no clock is read here, so a test can present any server
// time it likes.
int SimCms::PushSyncTime(uint32_t step, uint32_t time) {
  return PushToLoggedIn([this, step, time](int32_t connection) {
    orb::DRef<CFLSyncTimeRequest> message = NewRequest<CFLSyncTimeRequest>(kOpSyncTime);
    if (!message) return;
    StampPush(*message);
    message->m_step = step;
    message->m_time = time;
    Send(connection, *message);
  });
}

int SimCms::PushTreeFragment(std::string_view document) {
  // Copied for the same reason as in PushFunMessage: sending happens later than this call. The
  // document travels as the XML body, not in message fields.
  const std::string text(document);
  return PushToLoggedIn([this, text](int32_t connection) {
    orb::DRef<CFLNotifyRequest> message = NewRequest<CFLNotifyRequest>(kOpNotify);
    if (!message) return;
    StampPush(*message);
    Send(connection, *message, text, kHTTPContentXml);
  });
}

int SimCms::PushServerStatus(std::string_view document) {
  const std::string text(document);
  return PushToLoggedIn([this, text](int32_t connection) {
    orb::DRef<CFLReportServerStatusRequest> message =
        NewRequest<CFLReportServerStatusRequest>(CFLReportServerStatusRequest::kOperation);
    if (!message) return;
    StampPush(*message);
    Send(connection, *message, text, kHTTPContentXml);
  });
}

void SimCms::OnRequest(int32_t connection, CFLMessage& request, std::string_view body) {
  // Tested before the switch, so an operation that SimCmsMedia claims never reaches a case below.
  if (SimCmsMedia::Serves(request.m_operation)) {
    HandleMedia(connection, request);
    return;
  }
  switch (request.m_operation) {
    case kOpLogin: HandleLogin(connection, request); break;
    case kOpHeartbeat: HandleHeartbeat(connection, request); break;
    case kOpLogout: HandleLogout(connection, request); break;
    case kOpGetServerList: HandleServerList(connection, request); break;
    case kOpGetOrgTree: HandleOrgTree(connection, request); break;
    case kOpGetDevTree:
    case kOpGetDevTreeEx: HandleDevTree(connection, request, body); break;
    case kOpLoadData: HandleLoadData(connection, request); break;
    case kOpGetEmapInfo: HandleEmapInfo(connection, request); break;
    case kOpGetDevDms: HandleDevDms(connection, request); break;
    case kOpQueryRecord: HandleQueryRecord(connection, request); break;
    case kOpQueryFtpConfig: HandleFtpConfig(connection, request); break;
    // A request of an operation without a class cannot be answered in its
    // own name.
    case 0: break;
    default: {
      SimCmsAnswer family;
      // The schemes are asked first and the resources only if they decline, so an operation both
      // could serve goes to the schemes. Whichever accepts fills family with the response, body
      // and content type to send.
      if (m_schemes.Serve(request, body, &family) || m_resources.Serve(request, body, &family)) {
        Answer(connection, request, *family.response, family.body, family.contentType);
      } else {
        AnswerPlain(connection, request);
      }
      break;
    }
  }
}

// Erases the entry instead of setting it to false, so the map does not keep closed connections and
// none of them is counted or pushed to.
void SimCms::OnConnectionClosed(int32_t connection) {
  std::lock_guard<std::mutex> lock(RecordLock());
  m_loggedIn.erase(connection);
}

void SimCms::HandleLogin(int32_t connection, CFLMessage& request) {
  auto* login = CFLMessageCast<CFLCULoginRequest>(&request);
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  auto* response = CFLMessageCast<CFLCULoginResponse>(answer.Get());
  if (login == nullptr || response == nullptr) return;
  SimLoginRecord record;
  record.connection = connection;
  record.sequence = request.m_sequence;
  record.user = login->m_username;
  record.password = login->m_password;
  SimCmsAccount account;
  {
    // The decision, the mark and the record are made under one lock, so Logins() and
    // LoggedInConnections() cannot disagree about this login.
    std::lock_guard<std::mutex> lock(RecordLock());
    account = m_account;
    const bool match = record.user == account.user && record.password == account.password;
    record.accepted = match && m_refuseStatus == 0;
    if (!record.accepted) {
      // A configured refusal wins over the credential check: with SetLoginRefused(503) even the
      // right password gets 503, and with 0 a wrong password gets 401.
      response->Http().m_status = m_refuseStatus != 0 ? m_refuseStatus : kWrongCredentialsStatus;
      protocol::CopyCut(response->Http().m_reason, "Unauthorized");
    }
    // Overwrites an earlier mark, so a refused second login on a connection also ends its
    // logged-in state.
    m_loggedIn[connection] = record.accepted;
    m_logins.push_back(record);
  }
  // Comes after the lock is released, since a waiting condition that calls Logins() needs that
  // lock.
  Notify();
  if (record.accepted) {
    response->m_id = account.user_id;  // the body's "id"
    // The correlation header carries the new session and user id too.
    CFLMessage& header = *response;
    // The response class has its own m_id for the body, which hides the inherited one; the base
    // reference is what reaches the header field.
    header.m_id = account.user_id;
    header.m_session = account.session;
    response->m_expires = account.keep_alive;
    response->m_level = 0;
    response->m_time = 0;
    protocol::CopyCut(response->m_sessionkey, "sim");
    protocol::CopyCut(response->m_addr, kHost);
    protocol::CopyCut(response->m_alias, account.user);
    protocol::CopyCut(response->m_version, "1.0.0.0");
  }
  Answer(connection, request, *response);
}

// Does not check the login state or the session. It records the header's user id and the body's id
// separately, so a test can check each value the client sent.
void SimCms::HandleHeartbeat(int32_t connection, CFLMessage& request) {
  auto* beat = CFLMessageCast<CFLCUHeartBeatRequest>(&request);
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  auto* response = CFLMessageCast<CFLCUHeartBeatResponse>(answer.Get());
  if (beat == nullptr || response == nullptr) return;
  SimHeartbeatRecord record;
  record.connection = connection;
  record.sequence = request.m_sequence;
  record.session = request.m_session;
  record.header_id = request.m_id;
  record.id = beat->m_id;
  record.expires = beat->m_expires;
  SimCmsAccount account;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    account = m_account;
    m_heartbeats.push_back(record);
  }
  Notify();
  response->m_unit = 1;
  // The platform clock gives milliseconds and the field takes whole seconds: 5999 ms becomes 5.
  response->m_time = static_cast<uint32_t>(platform::UnixTimeMs() / 1000);
  response->m_expires = account.keep_alive;
  Answer(connection, request, *response);
}

// Needs no earlier login: the mark is set to false either way and the client gets a plain answer.
// The connection itself stays open here and may log in again.
void SimCms::HandleLogout(int32_t connection, CFLMessage& request) {
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    m_loggedIn[connection] = false;
  }
  AnswerPlain(connection, request);
}

void SimCms::HandleServerList(int32_t connection, CFLMessage& request) {
  auto* ask = CFLMessageCast<CFLCUGetServerListRequest>(&request);
  // A request that fails the cast is treated like an unknown type and leaves tag null. Past the
  // 400 branch ask is therefore known to be non-null.
  const char* tag = ask != nullptr ? ServerTag(ask->m_type) : nullptr;
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (!answer) return;
  if (tag == nullptr) {
    answer->Http().m_status = 400;
    protocol::CopyCut(answer->Http().m_reason, "Bad Request");
    Answer(connection, request, *answer);
    return;
  }
  std::vector<SimServerEntry> servers;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    auto it = m_serverLists.find(ask->m_type);
    if (it != m_serverLists.end()) servers = it->second;
  }
  // The tag names both the list and its entries: type 16 gives an ADSList element with one ADS
  // element per server. Without servers the list element is still written, just empty.
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(tag) + "List>\n";
  for (const SimServerEntry& server : servers) {
    body += "\t<" + std::string(tag) + " Id=\"" + XmlAttribute(server.id) + "\" TcpListenInfo=\"" +
            XmlAttribute(server.listen) + "\" />\n";
  }
  body += "</" + std::string(tag) + "List>\n";
  Answer(connection, request, *answer, body, kHTTPContentXml);
}

void SimCms::HandleOrgTree(int32_t connection, CFLMessage& request) {
  auto* ask = CFLMessageCast<CFLCUGetOrgTreeRequest>(&request);
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (ask == nullptr || !answer) return;
  const std::shared_ptr<const SimDeviceTree> tree = Tree();
  // With no tree loaded the answer goes out with an empty body, not as a 404.
  const std::string body = tree ? tree->OrgTree(ask->m_code, ask->m_subType) : std::string();
  Answer(connection, request, *answer, body, kHTTPContentXml);
}

void SimCms::HandleDevTree(int32_t connection, CFLMessage& request, std::string_view body) {
  std::vector<std::string> ids;
  // The ids arrive in one of two forms: as fields of the request class, where ListedCount() bounds
  // the loop over m_devid, or as an XML body when the request is of another class.
  if (auto* ask = CFLMessageCast<CFLCUGetDeviceTreeRequest>(&request)) {
    const int32_t listed = ask->ListedCount();
    for (int32_t i = 0; i < listed; ++i) ids.emplace_back(ask->m_devid[i]);
  } else {
    ids = DeviceTreeIds(body);
  }
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (!answer) return;
  const std::shared_ptr<const SimDeviceTree> tree = Tree();
  const std::string document = tree ? tree->DevTree(ids) : std::string();
  Answer(connection, request, *answer, document, kHTTPContentXml);
}

void SimCms::HandleLoadData(int32_t connection, CFLMessage& request) {
  auto* ask = CFLMessageCast<CFLCULoadDataRequest>(&request);
  if (ask == nullptr) return;
  std::string data;
  // Tells a stored empty file from an unknown name: the first is answered "size=0&xml=", the
  // second 404.
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    auto it = m_ownerFiles.find(ask->m_filename);
    if (it != m_ownerFiles.end()) {
      data = it->second;
      found = true;
    }
  }
  if (!found) {
    AnswerNotFound(connection, request);
    return;
  }
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (!answer) return;
  // The data comes last and unescaped, so size tells how many bytes follow "xml=": "abc" is sent
  // as "size=3&xml=abc".
  const std::string body = "size=" + std::to_string(data.size()) + "&xml=" + data;
  Answer(connection, request, *answer, body, kHTTPContentOctetStream);
}

void SimCms::HandleEmapInfo(int32_t connection, CFLMessage& request) {
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  auto* emap = CFLMessageCast<CFLCUGetEmapInfoResponse>(answer.Get());
  if (emap == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    protocol::CopyCut(emap->m_ip, m_emapIp);
    emap->m_port = m_emapPort;
  }
  // Checks the copy in the response, so the lock is not needed again. When it is empty this
  // response is dropped and AnswerNotFound builds its own.
  if (emap->m_ip[0] == '\0') {
    AnswerNotFound(connection, request);
    return;
  }
  Answer(connection, request, *emap);
}

void SimCms::HandleDevDms(int32_t connection, CFLMessage& request) {
  auto* ask = CFLMessageCast<CFLCUGetDevDmsRequest>(&request);
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  auto* dms = CFLMessageCast<CFLCUGetDevDmsResponse>(answer.Get());
  if (ask == nullptr || dms == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    auto it = m_deviceServers.find(ask->m_devid);
    if (it == m_deviceServers.end()) {
      // Serves as the not-found flag for the check after the lock; the response object still
      // belongs to answer.
      dms = nullptr;
    } else {
      // Copied while the lock is held, because the iterator points into a map that SetDeviceServer
      // may change.
      protocol::CopyCut(dms->m_dmsId, it->second.id);
      protocol::CopyCut(dms->m_dmsAddr, it->second.addresses);
    }
  }
  if (dms == nullptr) {
    AnswerNotFound(connection, request);
    return;
  }
  Answer(connection, request, *dms);
}

void SimCms::HandleQueryRecord(int32_t connection, CFLMessage& request) {
  auto* ask = CFLMessageCast<CFLCUQueryRecordRequest>(&request);
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (ask == nullptr || !answer) return;
  // Stays empty for a camera without a list; the answer is then a normal one without records, not
  // a 404.
  std::string packed;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    auto it = m_recordLists.find(ask->m_cameraid);
    if (it != m_recordLists.end()) packed = it->second;
  }
  Answer(connection, request, *answer, packed, kHTTPContentOctetStream);
}

void SimCms::HandleFtpConfig(int32_t connection, CFLMessage& request) {
  auto* ask = CFLMessageCast<CFLCUQueryFTPConfigRequest>(&request);
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  auto* ftp = CFLMessageCast<CFLCUQueryFTPConfigResponse>(answer.Get());
  if (ask == nullptr || ftp == nullptr) return;
  // Set before the lookup, so the answer repeats the requested kind even when nothing is
  // configured for it.
  ftp->m_picType = ask->m_picType;
  {
    std::lock_guard<std::mutex> lock(RecordLock());
    auto it = m_ftpConfigs.find(ask->m_picType);
    if (it != m_ftpConfigs.end()) {
      protocol::CopyCut(ftp->m_url, it->second.url);
      protocol::CopyCut(ftp->m_username, it->second.user);
      protocol::CopyCut(ftp->m_userpsw, it->second.password);
    }
  }
  Answer(connection, request, *ftp);
}

// Takes no RecordLock(), since m_media guards its own state. If Fill declines, the client gets no
// answer at all. Notify() comes after the answer, so waiting tests are woken once it has been
// handed over.
void SimCms::HandleMedia(int32_t connection, CFLMessage& request) {
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  std::string body;
  if (!answer || !m_media.Fill(request, *answer, &body)) return;
  // A response without a body is sent by the shorter overload, which sets no content type here.
  if (body.empty()) {
    Answer(connection, request, *answer);
  } else {
    Answer(connection, request, *answer, body, kHTTPContentOctetStream);
  }
  Notify();
}

// Builds a new response from the request, so a handler can call it after partly filling its own.
void SimCms::AnswerNotFound(int32_t connection, CFLMessage& request) {
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (!answer) return;
  answer->Http().m_status = kNotFoundStatus;
  protocol::CopyCut(answer->Http().m_reason, "Not Found");
  Answer(connection, request, *answer);
}

// The fallback for operations nobody handles, and also the logout answer. Sends nothing when no
// response can be created for the request.
void SimCms::AnswerPlain(int32_t connection, CFLMessage& request) {
  orb::DRef<CFLMessageResponse> answer(CFLMessage::CreateResponse(request));
  if (answer) Answer(connection, request, *answer);
}

}  // namespace simplatform
