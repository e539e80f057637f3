/*
 * Tracks which sessions hold a receive slot and finishes closes without blocking the worker.
 * Attach records the slot in the unit, and the detach paths read it back from there. A close that
 * meets a running round parks its session and posts a notice, whose handling tries all parked
 * sessions again.
 */
#include "modules/media/rtp_receive_slots.h"

#include "base/d_message_queue.h"
#include "core/qovra_message.h"
#include "platform/thread.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_server_base.h"
#include "rtsp/rtsp_request_form.h"

namespace Qovra {

RtpReceiveSlots::RtpReceiveSlots(orb::DMessageQueue* owner, int32_t retryCmd,
                                 CRTPServerBase* udpServer, CRTPServerBase* tcpServer,
                                 Finish finish)
    : m_owner(owner),
      m_retryCmd(retryCmd),
      m_udpServer(udpServer),
      m_tcpServer(tcpServer),
      m_finish(std::move(finish)) {}

CRTPServerBase* RtpReceiveSlots::ServerOf(const CRTPCommUnit* unit) const {
  if (unit->GetTransport() == kRtpOverTcpFramed) return m_tcpServer;
  if (unit->GetTransport() == kRtpOverUdp) return m_udpServer;
  return nullptr;
}

int32_t RtpReceiveSlots::Attach(CRTPCommUnit* unit) {
  ORB_DCHECK_ON_WORKER(m_owner);
  CRTPServerBase* server = ServerOf(unit);
  if (server == nullptr || unit->GetRtpSession() == nullptr) return 0;
  const int32_t slot = server->AddSession(unit->GetRtpSession());
  // A refusal is stored too: the negative slot makes later detaches return early, and the served
  // count rises only for a real slot.
  unit->SetServerSlot(slot);
  if (slot >= 0) ++m_served[server == m_tcpServer ? 1 : 0];
  return slot;
}

int32_t RtpReceiveSlots::TryDetach(CRTPCommUnit* unit) {
  ORB_DCHECK_ON_WORKER(m_owner);
  if (unit == nullptr || unit->GetServerSlot() < 0) return 0;
  CRTPServerBase* server = ServerOf(unit);
  if (server == nullptr) return 0;
  if (server->TryRemoveSession(unit->GetServerSlot()) == CRTPServerBase::kBusy) return kBusy;
  // Clearing the slot makes a second detach do nothing, so the count falls once per attach.
  unit->SetServerSlot(-1);
  --m_served[server == m_tcpServer ? 1 : 0];
  return 0;
}

void RtpReceiveSlots::Detach(CRTPCommUnit* unit) {
  if (unit == nullptr || unit->GetServerSlot() < 0) return;
  CRTPServerBase* server = ServerOf(unit);
  if (server == nullptr) return;
  server->RemoveSession(unit->GetServerSlot());
  unit->SetServerSlot(-1);
  --m_served[server == m_tcpServer ? 1 : 0];
}

int32_t RtpReceiveSlots::Close(MediaSession* session) {
  ORB_DCHECK_ON_WORKER(m_owner);
  // The session is already out of its table, so this reference keeps it alive through the finish
  // and, when busy, on the closing list.
  orb::DRef<MediaSession> held(session);
  const int32_t done = m_finish ? m_finish(session) : TryDetach(session->GetUnit());
  if (done != kBusy) return 0;
  m_closing.push_back(held);
  PostRetry();
  return kBusy;
}

void RtpReceiveSlots::Retry() {
  ORB_DCHECK_ON_WORKER(m_owner);
  std::vector<orb::DRef<MediaSession>> waiting;
  // Swapping first lets busy sessions be pushed back without changing the vector being walked. If
  // two closes each posted a notice and the first retry finishes both, the second finds the list
  // empty and posts nothing.
  waiting.swap(m_closing);
  for (auto& session : waiting) {
    const int32_t done = m_finish ? m_finish(session.Get()) : TryDetach(session->GetUnit());
    if (done == kBusy) m_closing.push_back(session);
  }
  if (m_closing.empty()) return;
  // A round is still delivering; let it end before the next try.
  platform::SleepMs(1);
  PostRetry();
}

void RtpReceiveSlots::PostRetry() {
  orb::DRef<QOVRAMessage> retry = QOVRAMessage::Create(m_retryCmd);
  if (retry) QOVRAMessage::Post(retry.Get(), m_owner, nullptr, true);
}

void RtpReceiveSlots::DropClosing() {
  // Only the slots are given up here; the finish callback is not run.
  for (auto& session : m_closing) Detach(session->GetUnit());
  m_closing.clear();
}

int32_t RtpReceiveSlots::GetServedCount(int32_t transport) const {
  return m_served[transport == kRtpOverTcpFramed ? 1 : 0].load();
}

}  // namespace Qovra
