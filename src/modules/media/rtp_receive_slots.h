// The receive slots of a module's media sessions on its RTP receive servers
// (one for RTP over UDP, one for RTP over TCP with the own framing; either
// may be absent), and the closes that wait for a receive round to end.
//
// A module's worker must never wait for a round: the round may be inside a
// host data callback that waits for this worker. So a close tries to give
// the session up at once; when a delivery holds it back, the session waits
// on the closing list and the module posts itself a retry notice, handled
// on its worker like any other.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/d_ref_obj.h"
#include "modules/media/media_session.h"

class CRTPServerBase;

namespace orb {
class DMessageQueue;
}  // namespace orb

namespace Qovra {

class RtpReceiveSlots {
 public:
  static constexpr int32_t kBusy = 1;
  // What a close does once the session is out of its module's table: 0
  // done, kBusy to try again on the next retry.
  using Finish = std::function<int32_t(MediaSession*)>;

  // owner: the module whose worker closes and retries, and that gets the
  // retry notice retryCmd. The servers are not owned and outlive this;
  // finish null: a close only gives up the receive slot.
  RtpReceiveSlots(orb::DMessageQueue* owner, int32_t retryCmd, CRTPServerBase* udpServer,
                  CRTPServerBase* tcpServer, Finish finish = nullptr);

  // Worker. The unit's RTP session takes a slot on the server of its
  // transport: the slot, -1 when the server is full, 0 without a slot for
  // a transport no server here serves.
  int32_t Attach(CRTPCommUnit* unit);
  // Worker. 0 detached (or held no slot), kBusy while a round runs.
  int32_t TryDetach(CRTPCommUnit* unit);
  // Owner, with no worker that a host callback could wait for (stop):
  // waits for the round.
  void Detach(CRTPCommUnit* unit);

  // Worker. Runs the finish now; when it is held back the session waits on
  // the closing list for the retry notice. 0 or kBusy.
  int32_t Close(MediaSession* session);
  // Worker, on the retry notice: what still waits is tried again.
  void Retry();
  bool IsRetry(int32_t cmdId) const { return cmdId == m_retryCmd; }
  // Owner, after its worker stopped: every waiting session's slot is given
  // up (waiting for the round) and the list is emptied.
  void DropClosing();

  // Any thread. Slots held on the server of that transport: a snapshot.
  int32_t GetServedCount(int32_t transport) const;
  // Worker (tests, diagnostics).
  size_t GetClosingCount() const { return m_closing.size(); }

 private:
  CRTPServerBase* ServerOf(const CRTPCommUnit* unit) const;
  void PostRetry();

  orb::DMessageQueue* const m_owner;
  const int32_t m_retryCmd;
  CRTPServerBase* const m_udpServer;
  CRTPServerBase* const m_tcpServer;
  const Finish m_finish;
  // Sessions out of their tables whose finish waits for a round; worker
  // only.
  std::vector<orb::DRef<MediaSession>> m_closing;
  std::atomic<int32_t> m_served[2] = {{0}, {0}};  // UDP, TCP
};

}  // namespace Qovra
