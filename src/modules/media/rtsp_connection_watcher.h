// Waits on the RTSP client module's connection for it: when bytes arrive,
// when queued sends can go out, when a send is queued from another thread or
// when the keep-alive falls due, it posts one check notice (5103) to the
// module, whose worker then polls the connection. Between those the thread
// blocks, so an idle module and a stream with nothing to read cost nothing.
//
// The watch is made once per connection and reports arrivals (an edge
// watch), not what is still unread, so the worker reads until the socket
// would block and no call re-arms it per arrival. One check is listed at a
// time: arrivals while it waits go into it. Only the worker, which also
// closes the socket, touches the watch.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/d_runner.h"
#include "platform/socket_poller.h"
#include "rtp/i_rtp_listener.h"

namespace orb {
class DMessageQueue;
}  // namespace orb

class CRTSPBase;

namespace Qovra {

class RtspConnectionWatcher {
 public:
  // The keep-alive runs on the wall clock, which may be set while a wait
  // runs: a standing connection's wait looks at it at least this often.
  static constexpr int32_t kWallClockCheckMs = 1000;
  // No keep-alive due (nothing connected).
  static constexpr int64_t kNoDeadline = 0;

  // Check notices go to owner, which outlives the watcher's thread.
  explicit RtspConnectionWatcher(orb::DMessageQueue* owner);
  ~RtspConnectionWatcher();
  RtspConnectionWatcher(const RtspConnectionWatcher&) = delete;
  RtspConnectionWatcher& operator=(const RtspConnectionWatcher&) = delete;

  // Owner (not the watcher's thread). Starts or joins the thread; 0 or the
  // thread's start result.
  int32_t Start();
  void Stop();

  // The module's worker, after each poll: watches socket (for writing too
  // when wantWrite) and posts a check at keepAliveDue (seconds since 1970,
  // kNoDeadline for none). newConnection: socket was opened since the last
  // Arm, so its number, even if the same, names a socket not watched yet.
  void Arm(int socket, bool wantWrite, int64_t keepAliveDue, bool newConnection);
  // The module's worker: nothing to watch (no connection, or an interleaved
  // one with no session bound to take its frames). socket is the
  // connection's socket as it is now: -1 once it is closed.
  //
  // A socket is only ever unwatched while it is open: a closed one has left
  // the poller with its close, and its number may already name a descriptor
  // another thread just made (another module's poller, say), which this
  // thread must not touch. So Arm and Disarm forget a watched socket that is
  // no longer the connection's without a call on its number.
  void Disarm(int socket);
  // Any thread: something was queued on the connection; a check follows.
  void RequestCheck();
  // The module's worker, as a check begins: what arrives from now on gets a
  // check of its own.
  void TakeCheck() { m_checkListed.store(false); }

 private:
  int32_t Loop(orb::DThread* runner);
  // The wait's time-out towards the keep-alive, in milliseconds.
  int32_t WaitMs() const;
  void PostCheck();

  orb::DMessageQueue* const m_owner;
  platform::SocketPoller m_poller;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_checkRequested{false};
  std::atomic<bool> m_checkListed{false};  // a check waits in the owner's queue
  std::atomic<int64_t> m_keepAliveDue{kNoDeadline};
  int m_armedSocket = -1;  // the module's worker only, as m_armedWrite
  bool m_armedWrite = false;
  orb::DRunner<RtspConnectionWatcher> m_runner;
};

// The sender an interleaved RTP session is given: the connection's own
// send, followed by a check so that the bytes go out at once.
class RtspInterleavedSender : public IRtpInterleavedSender {
 public:
  RtspInterleavedSender(CRTSPBase* client, RtspConnectionWatcher* watcher) : m_client(client), m_watcher(watcher) {}
  int SendData(int key, const char* bytes, int len, AX_IAddRefAble* holder) override;

 private:
  CRTSPBase* const m_client;
  RtspConnectionWatcher* const m_watcher;
};

}  // namespace Qovra
