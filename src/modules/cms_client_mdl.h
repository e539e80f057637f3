// The client of the central management server ("cmsClient"): logs the user
// in and out, keeps the session alive with heartbeats, notices the loss of
// the connection and logs in again by itself, and carries the requests of
// the library to the server, matching every answer to its waiting request.
// It also fills the device trees from the server's organisation and device
// documents (cms_tree_loader.cpp).
//
// Everything but OnTimer, OnRecvData and DealWithNetClose runs on the
// module's worker; those three only post to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/d_scoped_lock.h"
#include "base/d_str.h"
#include "core/qovra_message.h"
#include "core/qovra_module.h"
#include "modules/cms_client_env.h"
#include "modules/qovra_entity_impl.h"
#include "modules/server_session.h"
#include "protocol/messages/client/cfl_cu_load_data.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree.h"
#include "protocol/messages/extended/cfl_cu_get_device_tree_ex.h"
#include "protocol/messages/extended/cfl_cu_get_emap_info.h"
#include "protocol/messages/extended/cfl_cu_get_org_tree.h"

class CFLMessage;
class CFLMessageRequest;

namespace DGP {
class DGroupParser;
}

namespace Qovra {

// What the picture-server client tells the management-server client: whether
// the platform's server lists named a picture server, in which case every
// completed tree load is passed on to it.
class PcsPlatformState {
 public:
  // Any thread.
  virtual bool PlatformHasPcs() const = 0;

 protected:
  ~PcsPlatformState() = default;
};

class CMSClientMdl : public ServerSession,
                     public QOVRAModule,
                     public QOVRAEntityImpl::CmsLoginState {
 public:
  static constexpr const char* kQueueName = "cmsClient";
  // Period of the re-login attempts after a lost connection.
  static constexpr int32_t kReconnectPeriodMs = 10000;
  // Bounds of the heartbeat period, whatever keep-alive the server names.
  static constexpr int64_t kMinHeartbeatMs = 1000;
  static constexpr int64_t kMaxHeartbeatMs = 86400000;
  // Device ids of one "cuGetDevTree" request.
  static constexpr int32_t kDevicesPerRequest = 500;
  // "type" of every organisation request.
  static constexpr uint32_t kOrgTreeType = 13;

  // The entity's services; the entity outlives the module (defined in
  // cms_client_env.cpp).
  explicit CMSClientMdl(QOVRAEntityImpl* entity);
  // A test's services (entity may be null).
  CMSClientMdl(QOVRAEntityImpl* entity, std::unique_ptr<CMSClientEnv> env);

  // Owner. Takes the entity's engine, then starts the worker.
  int32_t Start() override;
  // Owner (not the worker). Joins the worker, kills both timers, closes the
  // socket and answers every waiting request. The logged-in flag stays.
  int32_t Stop() override;
  // Owner, before the entity stops the other modules: from now on the
  // module stops and restarts none of them. Waits for one it is stopping or
  // starting at the moment.
  void BeginShutdown();

  // Timer thread: posts the heartbeat or re-login notice to the worker.
  int32_t OnTimer(int32_t id) override;

  // Any thread (snapshots).
  bool IsLoggedIn() const { return m_loggedIn.load(std::memory_order_acquire); }
  bool IsCmsLoggedIn() const override { return IsLoggedIn(); }
  int32_t GetHeartbeatTimerId() const { return m_heartbeatTimerId.load(); }
  int32_t GetReconnectTimerId() const { return m_reconnectTimerId.load(); }

  // The heartbeat period for a keep-alive of expires seconds: two thirds of
  // it, in 64 bits, clamped to [kMinHeartbeatMs, kMaxHeartbeatMs]; 0 (no
  // heartbeat) for a keep-alive of 0.
  static int32_t HeartbeatPeriodMs(uint32_t expires);

  // The module name of its log lines.
  static constexpr const char* kLogModule = "CMSClientMdl";

 protected:
  // The tree requests and answers.
  static constexpr uint32_t kOpGetDevTree = CFLCUGetDeviceTreeRequest::kOperation;
  static constexpr uint32_t kOpGetOrgTree = CFLCUGetOrgTreeRequest::kOperation;
  static constexpr uint32_t kOpGetDevTreeEx = CFLCUGetDeviceTreeExRequest::kOperation;
  // The owner file and the electronic-map server.
  static constexpr uint32_t kOpLoadData = CFLCULoadDataRequest::kOperation;
  static constexpr uint32_t kOpGetEmapInfo = CFLCUGetEmapInfoRequest::kOperation;

  ~CMSClientMdl() override;

  int32_t DealWithOneRequest(QOVRAMessage* msg) override;
  int32_t DealWithOneResponse(QOVRAMessage* msg) override;
  int32_t DealWithOneNotify(QOVRAMessage* msg) override;

  // Parser callbacks (worker).
  void OnPdu(int32_t first, int32_t second, CFLMessage* message) override;
  void OnLargePdu(int32_t first, int32_t second, CFLMessage* message, const char* body,
                  int32_t length) override;
  void onError(int32_t first, int32_t second, int32_t code) override;
  void OnRefusedPdu(int32_t first, int32_t second, CFLMessage* framing) override;
  // Engine threads.
  void OnRecvData(int32_t sid, const char* data, int32_t len) override;
  void DealWithNetClose(int32_t sid, int32_t error) override;

 private:
  // Every message the parser cuts: a server request, or an answer matched to
  // its waiting request by sequence and operation. body is the large body
  // (or null: the message's own body). A message its class refused comes
  // framing only (decoded false): its request is answered 51 at once.
  int32_t onMessage(CFLMessage* message, const char* body, int32_t length, bool decoded = true);

  // Requests of the server (cms_server_requests.cpp): the tree changes it
  // notifies. None is answered.
  int32_t OnServerRequest(CFLMessage* request, const char* body, int32_t length);
  int32_t OnFunMessage(CFLMessage* request);
  // A change request of changeType for the items first + second, posted to
  // this module with the callback module as its reply queue.
  int32_t PostOrgChange(int32_t changeType, bool notify, const char* first, size_t firstSize,
                        const char* second, size_t secondSize);
  // A pushed tree fragment merged into the main tree.
  int32_t OnNotifyRequest(const char* body, int32_t length);

  int32_t HandleLogin(QOVRAMessage* msg);
  int32_t HandleLogout(QOVRAMessage* msg);
  void OnLoginResponse(QOVRAMessage* waiting, CFLMessage* response);
  // The CmsCloseMsg of socket sid.
  void OnConnectionClosed(int32_t sid);
  // The re-login tick.
  void OnReconnectTick();
  void SendHeartBeatNow();

  // Device trees (cms_tree_loader.cpp).
  int32_t HandleGetGroup(QOVRAMessage* msg);
  int32_t HandleOrgChange(QOVRAMessage* msg);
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
  // One awaited answer of a load arrived (or will not come); at the last
  // one the load is answered 0, unless it was answered already.
  // devicesArrived: that answer was a device tree's.
  void OnLoadPartDone(QOVRAMessage* waiting, bool devicesArrived = false);
  // Answers the load when nothing of it is awaited any more; one completed
  // by a device-tree answer is also handed to the picture-server client.
  void FinishLoadIfIdle(QOVRAMessage* waiting, bool devicesArrived);
  // The answered load, handed on to the picture-server client.
  void PassLoadToPcs(QOVRAMessage* waiting);
  // The GetGroupMsg notice of an organisation answer, for the host.
  void PostOrgReceivedNotice(QOVRAMessage* waiting);

  // The user's owner file and the area-rights document (both a
  // "cuLoadData" by name), and the configuration the server keeps (type 0:
  // the electronic-map server, "getEmapInfo"; cms_tree_loader.cpp).
  int32_t HandleGetOwnerFile(QOVRAMessage* msg);
  int32_t HandleAskForAreaRights(QOVRAMessage* msg);
  int32_t SendLoadData(QOVRAMessage* msg, const char* fileName);
  int32_t HandleGetConfigInfo(QOVRAMessage* msg);
  // body: the answer's form "size=<n>&xml=<data>", copied into the waiting
  // file or rights request.
  void OnLoadDataResponse(QOVRAMessage* waiting, const char* body, int32_t length);
  void OnEmapInfoResponse(QOVRAMessage* waiting, CFLMessage* response);

  // Waiting requests: each under the sequence of the server request sent
  // for it, with the operation its answer must carry.
  void Park(int32_t seq, uint32_t operation, QOVRAMessage* msg);
  // 0 and the message in out; -1 nothing waits under seq; -2 something does
  // but for another operation (it stays parked).
  int32_t TakeParked(int32_t seq, uint32_t operation, orb::DRef<QOVRAMessage>& out);
  // Answers every waiting request with result and empties the table.
  void AnswerAllParked(int32_t result);

  // Timers: one registration each.
  int32_t StartTimer(int32_t periodMs);
  void KillHeartbeatTimer();
  void KillReconnectTimer();

  // The other modules, by QOVRAModuleType.
  QOVRAModule* ModuleOf(int32_t moduleType) const;
  // Stops or restarts the picture-server client and the server manager
  // around a lost connection.
  void StopDependentModules();
  void StartDependentModules();

  // Fills the parts every request shares: the server's host and port.
  void AddressRequest(CFLMessageRequest* request, int32_t seq) const;
  void WipeCredentials();

  std::unique_ptr<CMSClientEnv> m_env;
  char m_localAddr[46] = {};
  orb::DStr m_userName;
  orb::DStr m_password;  // kept for re-logins only; never logged
  std::atomic<bool> m_loggedIn{false};
  std::atomic<int32_t> m_reconnectTimerId{0};
  int32_t m_loginSeq = 0;
  std::atomic<bool> m_shuttingDown{false};
  // Held while the other modules are stopped or started, and while the
  // shutdown mark is set.
  orb::DCriticalSection m_dependentLock;
  std::map<int32_t, uint32_t> m_parkedOps;  // worker only
};

}  // namespace Qovra
