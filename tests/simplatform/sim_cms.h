// The simulated central management server (CMS): logs client units in
// (one account: user, password, user id, keep-alive), answers heartbeats
// and logouts, serves the organisation and device trees out of a
// device-group document, serves server lists, the users' own data files and
// the electronic-map server's address, and pushes function messages
// and tree fragments to the logged-in clients, and opens media sessions
// on a simulated media server (sim_cms_media.h). Faults come from SimServer.
//
// Typical use in a test:
//   simplatform::SimCms cms;
//   cms.LoadTreeFile(simplatform::FixturePath("tree.xml").c_str());
//   ASSERT_EQ(cms.Start(), 0);
//   ... QOVRA_Login with 127.0.0.1, cms.Port(), "demo", "demo" ...
//   ASSERT_TRUE(cms.WaitFor([&] { return cms.Heartbeats().size() >= 1; }, 30000));
//   cms.AddFault({simplatform::SimFault::kStall, SimCms::kOpLogin});
//
// A request of an operation whose class the library does not have yet
// arrives as operation 0 (recorded, named "invalidOperation") and gets no
// answer. Every other operation that has no handling here is answered with
// status 200 and its answer class as constructed.
//
// Every public method may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simplatform/sim_cms_media.h"
#include "simplatform/sim_cms_schemes.h"
#include "simplatform/sim_cms_resources.h"
#include "simplatform/sim_device_tree.h"
#include "simplatform/sim_server.h"

class CFLMessageRequest;

namespace simplatform {

// The one account the server knows.
struct SimCmsAccount {
  std::string user = "demo";
  std::string password = "demo";
  uint32_t user_id = 27;
  uint32_t keep_alive = 30;  // the login answer's "expires", in seconds
  uint32_t session = 1;      // the session number of the login answer's correlation header
};

// One server of a server list: an "Id" and its "TcpListenInfo" (addresses
// "host:port" joined by "|").
struct SimServerEntry {
  std::string id;
  std::string listen;
};

class SimCms final : public SimServer {
 public:
  // Operations it serves.
  static constexpr uint32_t kOpLogin = 41;
  static constexpr uint32_t kOpLogout = 42;
  static constexpr uint32_t kOpHeartbeat = 43;
  static constexpr uint32_t kOpFunMessage = 47;
  static constexpr uint32_t kOpQueryRecord = 51;
  static constexpr uint32_t kOpLoadData = 87;
  static constexpr uint32_t kOpSyncTime = 137;
  static constexpr uint32_t kOpGetServerList = 156;
  static constexpr uint32_t kOpGetDevDms = 174;
  static constexpr uint32_t kOpQueryFtpConfig = 371;
  static constexpr uint32_t kOpGetEmapInfo = 355;
  static constexpr uint32_t kOpGetDevTree = 2002;
  static constexpr uint32_t kOpGetOrgTree = 2003;
  static constexpr uint32_t kOpNotify = 2012;
  static constexpr uint32_t kOpGetDevTreeEx = 2022;
  // The server type of the power-environment servers' list.
  static constexpr uint32_t kPesServerType = 11;

  // The status of a login answer for a wrong user or password.
  static constexpr int32_t kWrongCredentialsStatus = 401;
  // The status of an answer for a data file or a map server it does not
  // have.
  static constexpr int32_t kNotFoundStatus = 404;

  // Function codes of "cuFunMessage" that change the device tree at the
  // client; items ("msg1") are "$"-joined fields, several joined by ",".
  static constexpr int16_t kFunReloadTree = 29;         // reload from the root
  static constexpr int16_t kFunDeviceAdded = 5;         // "device$department"
  static constexpr int16_t kFunDeviceMoved = 6;         // "device$new$old"
  static constexpr int16_t kFunDeviceRemoved = 7;       // "device$department"
  static constexpr int16_t kFunDepartmentAdded = 8;     // department codings
  static constexpr int16_t kFunDepartmentChanged = 9;   // department codings
  static constexpr int16_t kFunDepartmentRemoved = 10;  // department codings
  static constexpr int16_t kFunDeviceStatus = 76;       // msg1 device id, param2 status
  // Function codes of "cuFunMessage" that end media sessions at the client.
  static constexpr int16_t kFunMediaServerException = 72;    // msg1 the media server's URL
  static constexpr int16_t kFunStorageServerException = 73;  // msg1 the storage server's URL
  static constexpr int16_t kFunVideoSessionException = 171;  // param1 the media session
  static constexpr int16_t kFunTalkSessionException = 173;   // param1 the talk session

  SimCms();
  ~SimCms() override;

  void SetAccount(const SimCmsAccount& account);
  SimCmsAccount Account() const;
  // Answers every login with this status (a refusing server); 0 accepts
  // again.
  void SetLoginRefused(int32_t status);

  // Replaces the tree served from now on. 0, or SimDeviceTree's error (the
  // old tree then stays).
  int LoadTree(std::string_view document);
  int LoadTreeFile(const char* path);
  // The servers listed for a server type (4 DMS, 11 PES, 12 PCS, 16 ADS);
  // a type without entries is answered with an empty list.
  void SetServerList(uint32_t type, const std::vector<SimServerEntry>& servers);
  // A data file served by name ("cuLoadData"): the answer's form is
  // "size=<data length>&xml=<data>". Other names are answered 404.
  void SetOwnerFile(const std::string& name, const std::string& data);
  // The electronic-map server named by "getEmapInfo"; answered 404 until set.
  void SetEmapServer(const std::string& ip, uint32_t port);
  // The device server that serves a device ("cuGetDevDms": its id and its
  // address list); other devices are answered 404.
  void SetDeviceServer(const std::string& device, const std::string& serverId,
                       const std::string& addresses);
  // The power-environment server id, listening at listen ("host:port"
  // joined by "|"), as the only server of type 11 and the server that the
  // device-server lookup names for each of devices (its door controllers
  // and alarm hosts).
  void SetPesServer(const std::string& id, const std::string& listen,
                    const std::vector<std::string>& devices);
  // The FTP servers of a picture kind ("queryFTPConfig"); kinds not set are
  // answered with an empty list.
  void SetFtpConfig(uint32_t kind, const std::string& url, const std::string& user,
                    const std::string& password);
  // The record list of a camera ("cuQueryRecord", by the device-channel
  // text "device$channel"): packed 240-byte wire records, served as they
  // stand whatever the time span; other cameras get an empty list.
  void SetRecordList(const std::string& camera, const std::string& packed);
  // Media: the media server the URLs of the opening answers name (by
  // default SimCmsMedia::kDefaultMediaHost and kDefaultMediaPort), the
  // format a talk answer grants, the records of an alarm, and the media
  // sessions opened so far (see sim_cms_media.h).
  void SetMediaServer(const std::string& host, uint16_t port) { m_media.SetMediaServer(host, port); }
  void SetDeviceAccount(const std::string& user, const std::string& password) {
    m_media.SetDeviceAccount(user, password);
  }
  void SetTalkFormat(uint32_t bits, uint32_t sampleRate) { m_media.SetTalkFormat(bits, sampleRate); }
  void SetAlarmRecords(const std::string& alarmId, const std::string& packed) {
    m_media.SetAlarmRecords(alarmId, packed);
  }
  std::vector<SimMediaSession> MediaSessions() const { return m_media.Sessions(); }
  // Pushes one step of the clock exchange ("syncTime") with the server's
  // clock at time (seconds since 1970). Returns as PushFunMessage; the
  // client's answers are among Requests() (answer set, operation
  // kOpSyncTime, the step in the body).
  int PushSyncTime(uint32_t step, uint32_t time);

  // Presets, cruises, alarm schemes, time templates and the TV wall
  // (sim_cms_schemes.h).
  SimCmsSchemes& Schemes() { return m_schemes; }

  std::vector<SimLoginRecord> Logins() const;
  std::vector<SimHeartbeatRecord> Heartbeats() const;
  // Connections whose login was accepted and that have not logged out.
  int32_t LoggedInConnections() const;

  // Pushes a "cuFunMessage" to every connection logged in at the call.
  // Returns how many connections it goes to (it is written on the server
  // thread right after), -1 when the server is not running.
  int PushFunMessage(int16_t code, uint64_t param1, uint64_t param2, std::string_view msg1,
                     std::string_view msg2 = {});
  // The exception notices, as the server pushes them when a media or
  // storage server fails (url: its URL, "|"-joined alternatives allowed) or
  // when it ends one media or talk session (session: the session number of
  // the opening answer). Return as PushFunMessage.
  int PushMediaServerException(std::string_view url) {
    return PushFunMessage(kFunMediaServerException, 0, 0, url);
  }
  int PushStorageServerException(std::string_view url) {
    return PushFunMessage(kFunStorageServerException, 0, 0, url);
  }
  int PushVideoSessionException(uint32_t session) {
    return PushFunMessage(kFunVideoSessionException, session, 0, {});
  }
  int PushTalkSessionException(uint32_t session) {
    return PushFunMessage(kFunTalkSessionException, session, 0, {});
  }
  // Pushes a "notify" carrying a device-group document (merged into the
  // client's tree). Returns as PushFunMessage.
  int PushTreeFragment(std::string_view document);
  // Pushes a "ReportServerStatus" carrying a "ServersStatus" document.
  // Returns as PushFunMessage.
  int PushServerStatus(std::string_view document);

  // The status documents, areas, rights, files, tags, cards and linked
  // resources it serves (sim_cms_resources.h).
  SimCmsResources& Resources() { return m_resources; }

 protected:
  void OnRequest(int32_t connection, CFLMessage& request, std::string_view body) override;
  void OnConnectionClosed(int32_t connection) override;

 private:
  void HandleLogin(int32_t connection, CFLMessage& request);
  void HandleHeartbeat(int32_t connection, CFLMessage& request);
  void HandleLogout(int32_t connection, CFLMessage& request);
  void HandleServerList(int32_t connection, CFLMessage& request);
  void HandleOrgTree(int32_t connection, CFLMessage& request);
  void HandleDevTree(int32_t connection, CFLMessage& request, std::string_view body);
  void HandleLoadData(int32_t connection, CFLMessage& request);
  void HandleEmapInfo(int32_t connection, CFLMessage& request);
  void HandleDevDms(int32_t connection, CFLMessage& request);
  void HandleQueryRecord(int32_t connection, CFLMessage& request);
  void HandleFtpConfig(int32_t connection, CFLMessage& request);
  void HandleMedia(int32_t connection, CFLMessage& request);
  // An answer of status kNotFoundStatus.
  void AnswerNotFound(int32_t connection, CFLMessage& request);
  // Any other operation: its answer class as built, status 200.
  void AnswerPlain(int32_t connection, CFLMessage& request);
  std::shared_ptr<const SimDeviceTree> Tree() const;
  // Sequence, session, user id and the server's address on a push.
  void StampPush(CFLMessageRequest& message);
  // The number of connections logged in now, or -1 when not running; runs
  // push(connection) for each of them on the server thread.
  int PushToLoggedIn(std::function<void(int32_t)> push);

  // Guarded by RecordLock().
  SimCmsAccount m_account;
  int32_t m_refuseStatus = 0;
  std::shared_ptr<const SimDeviceTree> m_tree;
  std::map<uint32_t, std::vector<SimServerEntry>> m_serverLists;
  std::map<std::string, std::string> m_ownerFiles;
  std::string m_emapIp;  // empty: no map server
  uint32_t m_emapPort = 0;
  struct DeviceServer {
    std::string id;
    std::string addresses;
  };
  std::map<std::string, DeviceServer> m_deviceServers;
  struct FtpConfig {
    std::string url;
    std::string user;
    std::string password;
  };
  std::map<uint32_t, FtpConfig> m_ftpConfigs;
  std::map<std::string, std::string> m_recordLists;
  SimCmsMedia m_media;  // its own lock
  std::vector<SimLoginRecord> m_logins;
  std::vector<SimHeartbeatRecord> m_heartbeats;
  std::map<int32_t, bool> m_loggedIn;  // connection -> logged in
  SimCmsSchemes m_schemes;
  SimCmsResources m_resources;
};

}  // namespace simplatform
