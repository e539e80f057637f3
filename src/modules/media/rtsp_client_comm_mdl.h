// The RTSP client module (module type 6): one RTSP control connection to a
// media server on behalf of a media road. It turns each RtstMsg request
// into one RTSP request, parks it under its CSeq until the server answers,
// polls its connection on its own worker whenever the connection is ready
// (RTSP answers, and the interleaved RTP of a bound session, are handled
// there; a watcher thread blocks on the socket meanwhile), sends an OPTIONS
// keep-alive every 40 s (every N/2 s when the server states a session
// timeout N below 80 s), reports a lost connection to the transit module and
// turns a server's SET_PARAMETER into the end-of-data notice.
//
// The media road (the transit module) creates it, gives it up to four
// candidate servers, starts it and posts requests to it; it binds and
// unbinds the RTP session of the interleaved transport from its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/d_scoped_lock.h"
#include "base/d_str.h"
#include "core/qovra_module.h"
#include "modules/media/rtsp_connection_watcher.h"
#include "modules/media/rtsp_server_candidates.h"
#include "platform/thread_annotations.h"
#include "rtsp/i_rtsp_listener.h"

namespace orb {
class DMessageQueue;
class DTimerMgr;
}  // namespace orb

class CRTSPBase;
class CRTSPStdClient;
class HTTPResponse;

namespace Qovra {

class CRTPCommUnit;
class QOVRAModuleEnv;
class RtstMsg;

// What the module uses of its entity, behind an interface so that it can run
// against a test's own set.
class RtspClientEnv {
 public:
  virtual ~RtspClientEnv() = default;
  // Any thread. The next value of the entity's request sequence counter.
  virtual int32_t NextRequestSeq() = 0;
  virtual orb::DTimerMgr* GetTimerMgr() = 0;
  // Where the lost-connection notice (83) and the end-of-data notice (311)
  // go; null when there is none.
  virtual orb::DMessageQueue* GetTransitQueue() = 0;
  virtual orb::DMessageQueue* GetCallbackQueue() = 0;
  // The address text of the management server logged in to; "" if unknown.
  virtual const char* GetCmsHost() = 0;
};

// The environment over the module environment the entity gives its modules.
std::unique_ptr<RtspClientEnv> MakeModuleRtspClientEnv(QOVRAModuleEnv* env);

class CRTSPClientCommMdl : public IRTSPListener, public QOVRAModule {
 public:
  static constexpr int32_t kCandidates = RtspServerCandidates::kCount;
  static constexpr int32_t kHostSize = RtspServerCandidates::kHostSize;
  static constexpr int64_t kKeepAliveSeconds = 40;
  // Below this stated timeout the 40 s keep-alive would let the session
  // expire; such a server gets its keep-alive at half its timeout.
  static constexpr int64_t kShortSessionTimeout = 2 * kKeepAliveSeconds;
  static constexpr int32_t kConnectTimeoutSec = 5;

  // transport: 0 RTP over UDP, 1 RTP over TCP with the private framing, 2
  // RTP interleaved in this connection. env null: one over moduleEnv.
  CRTSPClientCommMdl(QOVRAModuleEnv* moduleEnv, int32_t moduleId, int32_t transport, bool oneSession,
                     std::unique_ptr<RtspClientEnv> env = nullptr);

  // Transit module's thread. Copies the four candidates (hosts cut to 45
  // characters, null or "" for none) and ranks them by closeness to the
  // management server's address. 0.
  int32_t InitServer(const char* host1, uint32_t port1, const char* host2, uint32_t port2, const char* host3,
                     uint32_t port3, const char* host4, uint32_t port4);
  // Transit module's thread. True when these are candidates 1 (port only)
  // to 4.
  bool IsSameServer(uint32_t port1, const char* host2, uint32_t port2, const char* host3, uint32_t port3,
                    const char* host4, uint32_t port4);
  // Transit module's thread, transport 2 only: the unit's RTP session takes
  // channel 0 of this connection and sends through it. 0, or -1 for another
  // transport or a unit without an interleaved session.
  int32_t BindRtpSession(CRTPCommUnit* unit);
  int32_t UnbindRtpSession();
  // As UnbindRtpSession without waiting long: the bound session's frames
  // stop at once, then kBusy if the worker still holds the module after a
  // short while (it may be inside a delivery to the host, who may be waiting
  // for the caller). A caller that a host data callback may wait on uses it
  // and tries again later; once it returns 0 no delivery reaches the session.
  static constexpr int32_t kBusy = 1;
  // The frames stop first; the unbind then tries for the module this many
  // times with a yield between, then this many times a millisecond apart.
  static constexpr int32_t kUnbindYields = 64;
  static constexpr int32_t kUnbindSleeps = 20;
  int32_t TryUnbindRtpSession();

  // Owner. Starts the worker, then the connection's watcher. 0.
  int32_t Start() override;
  // Owner. Stops the watcher, then the worker (parked requests are answered
  // by the base). 0.
  int32_t Stop() override;

  int32_t GetTransport() const { return m_transport; }
  bool IsOneSession() const { return m_oneSession; }
  // The candidate indexes by rising distance to the management server, -1
  // for an empty place.
  int32_t GetRanking(int32_t place) const;
  bool IsConnected() const { return m_connected.load(); }
  // The server host connected to ("" before the first connection); the
  // media road aims RTP reception at it after SETUP.
  const char* GetCurrentHost() const { return m_currentHost; }
  // Seconds between two keep-alives. Any thread (a snapshot).
  int64_t GetKeepAliveSeconds() const { return m_keepAliveSeconds.load(); }
  // The first candidate's host text, as InitServer kept it.
  const char* GetFirstHost() const {
    orb::DScopedLock lock(m_lock);
    return m_candidates.Host(0);
  }

 protected:
  ~CRTSPClientCommMdl() override;

  int32_t DealWithOneRequest(QOVRAMessage* msg) override;
  int32_t DealWithOneNotify(QOVRAMessage* msg) override;

  // IRTSPListener, on the worker inside the poll.
  int OnDisconnect(int objectId, int socket) override;
  int OnServerRequest(int objectId, int socket, CRTSPRequestPdu* pdu) override;
  int OnResponse(int objectId, int socket, CRTSPResponsePdu* pdu) override QOVRA_REQUIRES(m_lock);

 private:
  int32_t OnRequest(QOVRAMessage* msg);
  int32_t OnCheckNet();
  bool ConnectServer() QOVRA_REQUIRES(m_lock);
  bool TryConnect(const char* host, uint32_t port) QOVRA_REQUIRES(m_lock);
  // A successful SETUP answer: the session id goes into the message alone
  // and the stated timeout sets the keep-alive. The answer code.
  int32_t TakeSetupSession(const HTTPResponse& response, RtstMsg* rtst) QOVRA_REQUIRES(m_lock);
  // After each request and poll: the watcher waits for what comes next on
  // a connection that may be polled, or for nothing.
  void WatchConnection() QOVRA_REQUIRES(m_lock);
  // An interleaved connection's frames have somewhere to go: a session is
  // bound and no unbind has held its delivery.
  bool IsSessionTakingFrames() const QOVRA_REQUIRES(m_lock);

  std::unique_ptr<RtspClientEnv> m_env;
  std::unique_ptr<CRTSPBase> m_client;
  // m_client when it is the interleaved kind, which binds a session; null
  // otherwise.
  CRTSPStdClient* const m_interleavedClient;
  // Written by the worker; the host's talk send path reads it.
  std::atomic<bool> m_connected{false};
  // Held by requests, checks, bind and unbind, and over the candidates;
  // the client's callbacks run inside it.
  mutable orb::DCriticalSection m_lock;
  // Written by the worker under the lock; the media road reads it once the
  // SETUP is answered.
  char m_currentHost[kHostSize] = {};
  uint32_t m_currentPort QOVRA_GUARDED_BY(m_lock) = 0;
  uint32_t m_currentCandidate QOVRA_GUARDED_BY(m_lock) = 0;
  int64_t m_lastKeepAlive QOVRA_GUARDED_BY(m_lock) = 0;  // seconds since 1970
  // A connection made since the watcher last armed: its socket is new to
  // the watch even where its number is not.
  bool m_newConnection QOVRA_GUARDED_BY(m_lock) = false;
  // Written by the worker, read by tests from any thread.
  std::atomic<int64_t> m_keepAliveSeconds{kKeepAliveSeconds};
  // The id the keep-alive names, so that the server counts it as a request
  // of that session; empty before a SETUP and after its TEARDOWN.
  orb::DStr m_keepAliveSession QOVRA_GUARDED_BY(m_lock);
  const bool m_oneSession;
  const int32_t m_transport;
  RtspServerCandidates m_candidates QOVRA_GUARDED_BY(m_lock);
  bool m_sessionBound QOVRA_GUARDED_BY(m_lock) = false;
  RtspConnectionWatcher m_watcher{this};
  // What a bound interleaved session sends through.
  RtspInterleavedSender m_sender{m_client.get(), &m_watcher};
};

}  // namespace Qovra
