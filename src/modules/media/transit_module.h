// The transit module (module type 5, queue "transitMdl"): turns the host's
// live-video, playback and talk requests into running media sessions. It
// asks the management-server module for the media URL, creates one RTSP
// client module per session, drives SETUP and PLAY through RtstMsg requests
// and answers the host's open request only once PLAY succeeded (or at the
// first failure). It closes sessions on request, on a lost RTSP connection
// and on the platform's exception notices, relays the sessions' first-data
// and end-of-data notices to the callback module, and routes the
// server-status query to the management and picture servers.
//
// Threads: every handler and every change of a map runs on the worker. The
// host's threads read the maps through the Get accessors and mark sessions
// (MediaSessionMarker); the receive threads and the RTSP modules' workers
// deliver media inside the sessions and call OnMediaSessEvent. Receive
// slots and interleaved bindings are undone without waiting (a host callback
// may be waiting for this worker): a busy detach leaves the session on the
// closing list, retried from the worker's own queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/d_ref_obj.h"
#include "base/d_scoped_lock.h"
#include "core/qovra_module.h"
#include "core/qovra_module_capabilities.h"
#include "modules/media/media_session.h"

class CRTPServerBase;

namespace Qovra {

class CRTPThread;
class CRTSPClientCommMdl;

// What the module needs of its entity beyond the module environment.
class TransitEnv {
 public:
  virtual ~TransitEnv() = default;
  // Any thread. The entity's channel check: 0, 48, 10, 8 or 11.
  virtual int32_t CheckChannel(const char* cameraId, int32_t mask, bool online) = 0;
  // Any thread. The camera still names a channel of the device tree.
  virtual bool HasChannel(const char* cameraId) = 0;
  virtual bool IsCmsLoggedIn() = 0;
};

// Parsed addresses of a media URL: up to four alternatives.
struct MediaUrlAddrs {
  static constexpr int32_t kCount = 4;
  static constexpr int32_t kHostSize = 47;  // 46 characters and the NUL
  char hosts[kCount][kHostSize] = {};
  uint32_t ports[kCount] = {};
  int32_t firstResult = -1;  // the first alternative's parse result
};

// Any thread. Splits text at "|" into at most four alternatives and parses
// each: 0 IPv4 form, 1 IPv6 form, -1 no "//", -2 host missing or longer
// than 46, -3 port not followed by "/", too long or outside 1..65535.
int32_t ParseMediaAddress(const char* alternative, char (&host)[MediaUrlAddrs::kHostSize], uint32_t* port);
void ParseMediaUrl(const char* url, MediaUrlAddrs* out);
// The "server_port" of a SETUP answer's Transport text: 0; -1 no
// "server_port"; -2 no "="; -3 a port outside 1..65535. rtcpPort is 0 for
// a single number. ssrc (may be null) gets the "ssrc" value or "".
int32_t ParseServerPort(const char* transport, int32_t* rtpPort, int32_t* rtcpPort, char* ssrc = nullptr,
                        int32_t ssrcSize = 0);

class TransitModule : public QOVRAModule,
                      public IMediaSessListener,
                      public MediaSessionMarker,
                      public TalkDataSink {
 public:
  static constexpr const char* kQueueName = "transitMdl";
  static constexpr uint32_t kListenFailuresLogged = 4;
  static constexpr bool kOneModulePerSession = true;
  // Self-notice: retry the closes a busy receive round held back.
  static constexpr int32_t kRetryCloseCmd = 5103;
  static constexpr int32_t kBusy = 1;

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
  // talk session, in id order: 0; -1 when a session's RTSP module is gone or
  // not connected, or the session has no send path (UDP), and the sessions
  // after it get nothing.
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
  using RtspRef = orb::DRef<CRTSPClientCommMdl>;

  // Requests.
  int32_t HandleOpenVideo(QOVRAMessage* msg, bool ex);
  int32_t HandleStartPlayback(QOVRAMessage* msg);
  int32_t HandleStartTalk(QOVRAMessage* msg);
  // The common start: the session takes the callback, enters its map and
  // the request goes to the management server.
  int32_t StartRoad(QOVRAMessage* msg, MediaSession* session, const char* cameraId,
                    QOVRAMediaDataCallback callback, void* user);
  // 103, 306, 403.
  int32_t HandleStopSession(QOVRAMessage* msg);
  // Pause, resume, speed and seek of every road.
  int32_t HandleSessionControl(QOVRAMessage* msg);
  int32_t HandleQueryServerStatus(QOVRAMessage* msg);
  int32_t ForwardToCms(QOVRAMessage* msg);
  // Answers.
  int32_t OnOpenAnswer(QOVRAMessage* msg);
  int32_t OnRtstResponse(QOVRAMessage* msg);
  int32_t OnSetupAnswer(QOVRAMessage* msg);
  int32_t OnPlayAnswer(QOVRAMessage* msg);
  int32_t OnPauseAnswer(QOVRAMessage* msg);
  int32_t OnQueryServerStatusResponse(QOVRAMessage* msg);
  // An RTSP request of the session's road, filled from the session.
  orb::DRef<QOVRAMessage> NewRtst(MediaSession* session, int32_t operation);
  // Notices.
  int32_t OnRtspDisconnect(QOVRAMessage* msg);
  int32_t OnVideoSessionException(QOVRAMessage* msg);
  int32_t OnTalkSessionException(QOVRAMessage* msg);
  // 106 type 0 (live and talk) and 316 (playback): every session served by
  // a module of the named server ends, and the host hears of each.
  int32_t OnServerException(QOVRAMessage* msg, bool storage);
  // The modules whose four candidates are the URL's, in id order.
  std::vector<RtspRef> FindRtspClientCommMdls(const MediaUrlAddrs& addrs);

  // Closing. 0 done; kBusy when a delivery held the detach back (the
  // session is on the closing list, state 2, and goes on a retry).
  int32_t CloseMediaSession(MediaSession* session);
  // As CloseMediaSession without the stop notice.
  int32_t EndSession(MediaSession* session);
  void RetryCloses();
  int32_t ClearSessions();
  int32_t AttachRtpUnit(CRTPCommUnit* unit);
  // 0 detached (or held no slot), kBusy while a round runs.
  int32_t TryDetachRtpUnit(CRTPCommUnit* unit);
  // Takes the session out of its map: 0, or -1 when it was not there.
  int32_t EraseSession(int32_t mediaType, int32_t sessionId);
  // Undoes the receive slot and the interleaved binding, then deletes the
  // session's RTSP module: 0, or kBusy (nothing deleted) during a delivery.
  int32_t FinishClose(MediaSession* session);
  // The notice that tells the management server a stream of its ended.
  void StopNotice(int32_t mediaType, uint32_t cmsSession, const char* cameraId, int32_t talkType);
  void StopRealPlay(uint32_t cmsSession);
  orb::DRef<MediaSession> FindSession(int32_t mediaType, int32_t sessionId);
  void EnterSession(MediaSession* session);

  RtspRef CreateRtspClientCommMdl(int32_t transport);
  RtspRef GetRtspClientCommMdl(int32_t id);
  void DelRtspClientCommMdl(int32_t id);

  orb::DMessageQueue* ModuleQueue(int32_t type);
  void PostToCallback(QOVRAMessage* notice);

  std::unique_ptr<TransitEnv> m_transitEnv;

  std::map<int32_t, orb::DRef<RealSession>> m_live;  // guarded by m_liveLock
  orb::DCriticalSection m_liveLock;
  std::map<int32_t, orb::DRef<PlaybackSession>> m_playback;  // guarded by m_pbLock
  orb::DCriticalSection m_pbLock;
  std::map<int32_t, orb::DRef<TalkSession>> m_talk;  // guarded by m_talkLock
  orb::DCriticalSection m_talkLock;
  std::map<int32_t, RtspRef> m_rtspModules;  // guarded by m_rtspLock; changed by the worker only
  orb::DCriticalSection m_rtspLock;
  // Sessions out of their maps whose detach waits for a round to end;
  // worker only.
  std::vector<orb::DRef<MediaSession>> m_closing;

  std::unique_ptr<CRTPServerBase> m_tcpServer;
  std::unique_ptr<CRTPServerBase> m_udpServer;
  std::unique_ptr<CRTPThread> m_tcpThread;
  std::unique_ptr<CRTPThread> m_udpThread;
  // Receive slots held, UDP and TCP: a snapshot for any thread.
  std::atomic<int32_t> m_served[2] = {{0}, {0}};

  static std::atomic<int32_t> s_nextModuleId;
};

}  // namespace Qovra
