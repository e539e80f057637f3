// The transit module (module type 5, queue "transitMdl"): turns the host's
// live-video, playback and talk requests into running media sessions. Its
// rows on the module base; the families are collaborators:
// media_open_road.h (the open request through the management server's
// answer, SETUP and PLAY), media_session_control.h (pause, resume, speed,
// seek), media_closer.h (stops and every end of a session),
// media_exceptions.h (lost connections and the platform's exception
// notices), talk_sender.h (the host's audio), over the parts they share:
// media_session_table.h, rtsp_module_pool.h and rtp_receive_slots.h. The
// module itself relays the sessions' first-data and end-of-data notices to
// the callback module and routes the server-status query to the management
// and picture servers.
//
// Threads: every handler and every change of the table runs on the worker.
// The host's threads read the table through the Get accessors and mark
// sessions (MediaSessionMarker); the receive threads and the RTSP modules'
// workers deliver media inside the sessions and call OnMediaSessEvent.
// Receive slots and interleaved bindings are undone without waiting (a host
// callback may be waiting for this worker): a busy detach leaves the
// session on the closing list, retried from the worker's own queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/d_ref_obj.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module.h"
#include "core/qovra_module_capabilities.h"
#include "modules/media/media_closer.h"
#include "modules/media/media_exceptions.h"
#include "modules/media/media_open_road.h"
#include "modules/media/media_session.h"
#include "modules/media/media_session_control.h"
#include "modules/media/media_session_table.h"
#include "modules/media/rtp_receive_slots.h"
#include "modules/media/rtsp_module_pool.h"
#include "modules/media/talk_sender.h"
#include "modules/media/transit_road_host.h"
#include "rtsp/rtsp_media_url.h"

class CRTPServerBase;

namespace Qovra {

class CRTPThread;

class TransitModule : public QOVRAModule,
                      public IMediaSessListener,
                      public MediaSessionMarker,
                      public TalkDataSink {
 public:
  static constexpr const char* kQueueName = "transitMdl";
  // Self-notice: retry the closes a busy receive round held back.
  static constexpr int32_t kRetryCloseCmd = kCmdCheckNet;

  TransitModule(QOVRAModuleEnv* env, std::unique_ptr<TransitEnv> transitEnv);

  // Owner. The two receive threads, the RTSP modules, then the worker. 0.
  int32_t Start() override;
  // Owner. The receive threads, the RTSP modules (emptied), every session,
  // then the worker. 0.
  int32_t Stop() override;

  // Any thread. The session with that id with a reference for the caller,
  // or null.
  orb::DRef<RealSession> GetRealSession(int32_t sessionId);
  orb::DRef<PlaybackSession> GetPbSession(int32_t sessionId);
  orb::DRef<TalkSession> GetTalkSession(int32_t sessionId);
  // Host thread (the talk interface). Sends the audio through every playing
  // talk session, in id order; a UDP talk has no send path and sends
  // nothing. -1 once every talk was tried when any talk's RTSP module was
  // gone or not connected, else 0.
  int32_t SendTalkData(const char* data, int32_t length) override;

  // Any thread (tests, diagnostics).
  size_t GetSessionCount(int32_t mediaType);
  size_t GetRtspModuleCount();
  int32_t GetServerSessionCount(int32_t transport) const;

  // MediaSessionMarker.
  bool SetSessionState(int32_t kind, int32_t sessionId, int32_t state) override;
  bool IsDeliveringOnThisThread() const override;
  // IMediaSessListener, on a delivering thread inside the session lock.
  int32_t OnMediaSessEvent(int32_t event, MediaSession* session) override;

 protected:
  ~TransitModule() override;

  int32_t DealWithOneRequest(QOVRAMessage* msg) override;
  int32_t DealWithOneResponse(QOVRAMessage* msg) override;
  int32_t DealWithOneNotify(QOVRAMessage* msg) override;

 private:
  // The module's side its families use.
  class Host;

  // Worker. The server-status query, first to the management server, then
  // to the picture server.
  int32_t HandleQueryServerStatus(QOVRAMessage* msg);
  int32_t OnQueryServerStatusResponse(QOVRAMessage* msg);

  std::unique_ptr<TransitEnv> m_transitEnv;
  std::unique_ptr<Host> m_host;
  MediaSessionTable m_sessions;
  RtspModulePool m_rtsp;
  std::unique_ptr<CRTPServerBase> m_tcpServer;
  std::unique_ptr<CRTPServerBase> m_udpServer;
  std::unique_ptr<CRTPThread> m_tcpThread;
  std::unique_ptr<CRTPThread> m_udpThread;
  RtpReceiveSlots m_slots;
  MediaCloser m_closer;
  MediaOpenRoad m_road;
  MediaSessionControl m_control;
  MediaExceptions m_exceptions;
  TalkSender m_talk;
};

}  // namespace Qovra
