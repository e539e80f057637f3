#include "modules/media/rtsp_connection_watcher.h"

#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "platform/clock.h"
#include "rtsp/rtsp_client.h"

namespace Qovra {

RtspConnectionWatcher::RtspConnectionWatcher(orb::DMessageQueue* owner)
    : m_owner(owner), m_runner(this, &RtspConnectionWatcher::Loop) {
  m_runner.SetName("rtspWatch");
}

RtspConnectionWatcher::~RtspConnectionWatcher() { Stop(); }

int32_t RtspConnectionWatcher::Start() {
  if (m_runner.GetState() == orb::DThread::kRunning) return 0;
  m_stop.store(false);
  return m_runner.Start();
}

void RtspConnectionWatcher::Stop() {
  m_stop.store(true);
  m_poller.Wake();
  m_runner.Stop();
}

void RtspConnectionWatcher::Arm(int socket, bool wantWrite, int64_t keepAliveDue, bool newConnection) {
  // A connection has one socket at a time: a watched socket that is not
  // socket was closed, and left the poller then (see Disarm). A watch
  // added or changed is picked up by a wait already running, and reports
  // what the socket holds already.
  if (newConnection || socket != m_armedSocket || wantWrite != m_armedWrite) {
    const uint32_t events = platform::SocketPoller::kReadable | platform::SocketPoller::kEdge |
                            (wantWrite ? platform::SocketPoller::kWritable : 0);
    m_poller.Watch(socket, events, 0);
    m_armedSocket = socket;
    m_armedWrite = wantWrite;
  }
  // Only a new deadline needs the running wait to look again.
  if (m_keepAliveDue.exchange(keepAliveDue) != keepAliveDue) m_poller.Wake();
}

void RtspConnectionWatcher::Disarm(int socket) {
  // Only the connection's open socket is unwatched; a closed one is gone
  // from the poller already and its number may belong to someone else now.
  if (m_armedSocket >= 0 && m_armedSocket == socket) m_poller.Unwatch(socket);
  m_armedSocket = -1;
  m_armedWrite = false;
  m_keepAliveDue.store(kNoDeadline);
}

void RtspConnectionWatcher::RequestCheck() {
  // Requests before the thread looks count as one.
  if (!m_checkRequested.exchange(true)) m_poller.Wake();
}

int32_t RtspConnectionWatcher::WaitMs() const {
  const int64_t due = m_keepAliveDue.load();
  if (due == kNoDeadline) return platform::SocketPoller::kInfinite;
  const int64_t left = due * 1000 - platform::UnixTimeMs();
  if (left <= 0) return 0;
  return left < kWallClockCheckMs ? static_cast<int32_t>(left) : kWallClockCheckMs;
}

int32_t RtspConnectionWatcher::Loop(orb::DThread*) {
  while (!m_stop.load()) {
    platform::SocketPoller::Ready ready[1];
    const int32_t n = m_poller.Wait(WaitMs(), ready, 1, nullptr);
    if (m_stop.load()) break;
    bool check = m_checkRequested.exchange(false);
    if (n > 0) check = true;
    int64_t due = m_keepAliveDue.load();
    // A due keep-alive is reported once; the check arms the next one.
    if (due != kNoDeadline && platform::UnixTimeMs() >= due * 1000 &&
        m_keepAliveDue.compare_exchange_strong(due, kNoDeadline)) {
      check = true;
    }
    if (check) PostCheck();
  }
  return 0;
}

void RtspConnectionWatcher::PostCheck() {
  if (m_checkListed.exchange(true)) return;  // the listed check covers it
  orb::DRef<QOVRAMessage> check = QOVRAMessage::Create(kCmdCheckNet);
  // A refused check leaves none listed: the next readiness posts again.
  if (!check || QOVRAMessage::Post(check.Get(), m_owner, nullptr, true) != 0) m_checkListed.store(false);
}

int RtspInterleavedSender::SendData(int key, const char* bytes, int len, AX_IAddRefAble* holder) {
  const int row = m_client->SendData(key, bytes, len, holder);
  if (row >= 0) m_watcher->RequestCheck();
  return row;
}

}  // namespace Qovra
