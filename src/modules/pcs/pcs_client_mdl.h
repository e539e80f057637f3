// The client of the platform's picture server ("pcsClient"), the server of
// the checkpoint (bay) cameras: it learns the server's addresses from the
// management server's list of picture servers, logs in and keeps the
// session (the shared server link), opens and closes the picture streams of
// checkpoint channels (a BayPicSession each, whose RTP over TCP its own
// receive thread serves), refreshes the on-line state of the checkpoint
// devices and channels of the device tree, and turns the server's pushed
// checkpoint alarms, wanted-vehicle alarms and device states into notices
// for the host. Its rows on the server-client base.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/d_ref_obj.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module_capabilities.h"
#include "modules/cms/cms_server_status.h"
#include "modules/media/media_session.h"
#include "modules/media/rtp_receive_slots.h"
#include "modules/server/server_client_module.h"
#include "modules/server/server_link.h"

class CRTPServerBase;

namespace Qovra {

class CRTPThread;

class PCSClientMdl : public ServerLinkModule,
                     public IMediaSessListener,
                     public PcsPlatformState,
                     public PcsLoginState {
 public:
  static constexpr const char* kQueueName = "pcsClient";
  static constexpr const char* kLogModule = "PCSClientMdl";
  // The "type" of a picture-stream request.
  static constexpr uint32_t kCarInfoType = 2;
  // The change type of the notice that device states changed.
  static constexpr int32_t kOrgChangeStatus = 13;
  // The largest status document sent in one refresh.
  static constexpr uint32_t kMaxStatusDocument = 4u * 1024 * 1024;

  // env is not owned and outlives the module.
  explicit PCSClientMdl(QOVRAModuleEnv* env);

  // Owner. The RTP receive thread, then the worker.
  int32_t Start() override;
  // Owner. The worker and the timers, the connection, the receive thread;
  // every picture stream ends and the session is logged out.
  int32_t Stop() override;

  // PcsPlatformState, PcsLoginState: any thread.
  bool PlatformHasPcs() const override { return m_platformHasPcs.load(std::memory_order_acquire); }
  bool IsPcsLoggedIn() const override { return IsLoggedIn(); }

  // IMediaSessListener, on the RTP thread: the end of a picture stream is
  // told to the host (706); the stream stays until the host stops it.
  int32_t OnMediaSessEvent(int32_t event, MediaSession* session) override;

 protected:
  ~PCSClientMdl() override;

  int32_t DealWithOneResponse(QOVRAMessage* msg) override;
  void OnNotice(QOVRAMessage* msg) override;
  int32_t SendLogin() override;
  void Announce(bool loggedIn) override;

 private:
  using PictureRef = orb::DRef<BayPicSession>;

  // The list of picture servers (5107 answered): every address of every
  // server, in key order, is tried.
  void OnServerList(QOVRAMessage* msg);
  void OnLoginAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  // Posts a status refresh to the module itself.
  void PostStatusRefresh();

  // Picture streams.
  int32_t HandleStartPicMonitor(QOVRAMessage* msg);
  int32_t HandleStopPicMonitor(QOVRAMessage* msg);
  // 702: "cuLogout" on the picture server's connection; 6 while not
  // logged in.
  int32_t HandleLogout(QOVRAMessage* msg);
  void OnCarInfoAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  // The picture stream of waiting's session ends (its start failed).
  void OnCarInfoRefused(QOVRAMessage* waiting);
  // Takes the stream out of the map and out of the receive server; one a
  // round still delivers in is finished by a later retry.
  void ClosePicture(int32_t sessionId);
  void CloseAllPictures();

  // Status refresh and its answer.
  int32_t HandleBatchStatus(QOVRAMessage* msg);
  void OnBatchStatusAnswer(QOVRAMessage* waiting, const ServerMessage& answer);
  // Status 1 stays 1, any other becomes 2; written to the device, else to
  // the checkpoint channel of that id.
  void WriteStatus(const char* id, int32_t status);

  // Pushes.
  // A pushed checkpoint or wanted-vehicle alarm on a known checkpoint
  // channel becomes the notice cmdId with its record filled by fill; one on
  // an unknown channel is dropped.
  template <class Request, class Notice, class Record>
  void OnTrafficAlarm(const ServerMessage& request, int32_t cmdId,
                      void (*fill)(const Request&, const std::string&, Record*));
  void OnDeviceStatus(const ServerMessage& request);
  // The id of checkpoint channel channelNo of device deviceId, or false.
  bool BayChannelId(const char* deviceId, uint32_t channelNo, std::string* id) const;
  void PostToCallback(QOVRAMessage* notice);

  // Server status, descriptions and restarts on this connection.
  CmsServerStatus m_status{*this, true};
  std::atomic<bool> m_platformHasPcs{false};
  // Worker only.
  std::map<int32_t, PictureRef> m_pictures;
  std::unique_ptr<CRTPServerBase> m_rtpServer;
  std::unique_ptr<CRTPThread> m_rtpThread;
  // The picture streams' slots on the receive server, and the closes a
  // round held back, retried by a notice to this module.
  RtpReceiveSlots m_slots{this, kCmdCheckNet, nullptr, m_rtpServer.get()};
};

}  // namespace Qovra
