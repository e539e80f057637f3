/*
 * Runs one RTSP connection over a TCP client that calls back into it during a poll. An outgoing
 * request is encoded and queued, and its PDU is held under the row id until onSendDone reports
 * that row or a later one. Arriving bytes go through ReceiveBytes and Append to the stream cutter,
 * which hands back messages for the listener and frames for DeliverFrame. A stream that can't be
 * cut is only marked during the callbacks; Poll and PollReady close it once the TCP client has
 * returned.
 */
#include "rtsp/rtsp_client.h"

#include <iterator>

#include "axapi/ax_mutex.h"
#include "base/d_logger.h"
#include "protocol/http_common.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtsp/rtsp_pdu.h"
#include "rtsp/rtsp_tables.h"
#include "tpsocket/tp_tcp_client.h"

namespace {

struct ConnTransition {
  RtspConnState from;
  RtspConnEvent event;
  RtspConnState to;
};

// A pair that isn't listed leaves the state alone: a failed connect from kIdle stays kIdle, while
// one from kConnected leads to kLost.
constexpr ConnTransition kConnTransitions[] = {
    {RtspConnState::kIdle, RtspConnEvent::kConnected, RtspConnState::kConnected},
    {RtspConnState::kLost, RtspConnEvent::kConnected, RtspConnState::kConnected},
    {RtspConnState::kConnected, RtspConnEvent::kPeerClosed, RtspConnState::kLost},
    {RtspConnState::kConnected, RtspConnEvent::kClosed, RtspConnState::kIdle},
    {RtspConnState::kConnected, RtspConnEvent::kConnectFailed, RtspConnState::kLost},
    {RtspConnState::kLost, RtspConnEvent::kClosed, RtspConnState::kIdle},
};

}  // namespace

RtspConnState NextRtspConnState(RtspConnState from, RtspConnEvent event) {
  for (const ConnTransition& t : kConnTransitions) {
    if (t.from == from && t.event == event) return t.to;
  }
  return from;
}

CRTSPClient::CRTSPClient(IRTSPListener* listener)
    : m_tcp(new TPTCPClient(new CThreadMutex, this)), m_listener(listener) {}

CRTSPClient::~CRTSPClient() {
  // The TCP client holds a pointer to this object and rows whose bytes the holders keep alive, so
  // it goes before they are released.
  m_tcp.reset();
  ReleasePending();
}

void CRTSPClient::ReleasePending() {
  // The holders go after the lock is left.
  std::map<int, orb::DRef<AX_IAddRefAble>> held;
  // Declared after held and so destroyed before it: no holder's destructor runs under the lock.
  AX_Guard<CNewMutex> lock(m_pendingLock);
  held.swap(m_pending);
}

int32_t CRTSPClient::GetPendingCount() {
  AX_Guard<CNewMutex> lock(m_pendingLock);
  return static_cast<int32_t>(m_pending.size());
}

int CRTSPClient::KeepPending(int row, AX_IAddRefAble* holder) {
  AX_Guard<CNewMutex> lock(m_pendingLock);
  m_pending[row] = holder;
  return row;
}

int CRTSPClient::SendPdu(int key, CRTSPRequestPdu* pdu) {
  if (pdu == nullptr) return -1;
  HTTPRequest* request = pdu->GetRequest();
  if (request == nullptr) return -2;
  if (request->Encode() == nullptr) return -3;
  const int row = m_tcp->PushData(key, request->m_output, request->m_outputLength);
  if (row < 0) return row;
  uint32_t cseq = 0;
  // A request without a readable CSeq is still sent and held, but not counted as open.
  if (ReadRtspCSeq(*request, &cseq)) {
    // The map is ordered by CSeq: with 1 to 1000 open, adding 1001 erases entry 1.
    m_transactions[cseq] = request->m_method;
    // A server that never answers (a keep-alive every 40 s) must not grow
    // the table for as long as the connection stands: the oldest goes.
    if (m_transactions.size() > static_cast<size_t>(kMaxOpenTransactions)) m_transactions.erase(m_transactions.begin());
  }
  return KeepPending(row, pdu);
}

// Takes no reference to holder; the 0 is not a row that will be reported later.
int CRTSPClient::SendData(int, const char*, int, AX_IAddRefAble*) { return 0; }

int CRTSPClient::Connect(const char* host, int port) {
  const int s = m_tcp->Connect(host, port);
  Move(s >= 0 ? RtspConnEvent::kConnected : RtspConnEvent::kConnectFailed);
  if (s >= 0) {
    // Bytes left from an earlier connection would otherwise be cut as the start of the new stream.
    m_buffer.Clear();
    m_outOfStep = false;
  }
  return s;
}

int CRTSPClient::Close() {
  const int r = m_tcp->CloseSocket();
  Move(RtspConnEvent::kClosed);
  m_transactions.clear();
  // The rows went with the socket: nothing will report them.
  ReleasePending();
  return r;
}

int CRTSPClient::Poll() {
  const int r = m_tcp->Poll();
  if (m_outOfStep) DropOutOfStep();
  return r;
}

// PollReady returns the TCP client's result unchanged, so both constants must have the same value.
static_assert(CRTSPBase::kPollAgain == TPTCPClient::kPollShareUsed, "one result for a share used up");

int CRTSPClient::PollReady() {
  const int r = m_tcp->PollReady();
  if (m_outOfStep) DropOutOfStep();
  return r;
}

void CRTSPClient::DropOutOfStep() {
  m_outOfStep = false;
  // Nothing behind bytes that can never be cut would be read again: the
  // connection is given up as a lost one, so that its requests are answered.
  ORB_MEDIA_LOG_DEBUG("rtsp stream out of step, connection dropped");
  m_tcp->CloseSocket();
  // No callback is running now, so the ids saved from the last arrival tell the listener which
  // connection was lost.
  onClose(m_callObjectId, m_callSocket);
}

int CRTSPClient::SetPollTimeout(int seconds, int microseconds) {
  return m_tcp->SetPollTimeout(seconds, microseconds);
}

int CRTSPClient::GetSocket() const { return m_tcp->GetSocket(); }

bool CRTSPClient::HasQueuedSends() { return m_tcp->HasQueuedRows(); }

int CRTSPClient::onData(int objectId, int socket, const char* data, int len) {
  return ReceiveBytes(objectId, socket, data, len, false);
}

int CRTSPClient::ReceiveBytes(int objectId, int socket, const char* data, int len, bool interleaved) {
  // Once the place in the stream is lost, further bytes are refused until the connection is
  // dropped or made anew.
  if (m_outOfStep) return -1;
  m_callObjectId = objectId;
  m_callSocket = socket;
  if (interleaved) {
    // Media frames are cut straight out of the arrival, so each is copied
    // once (into its packet): a frame begun in the last arrival takes only
    // its missing bytes into the buffer; whole frames behind it never enter.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    int32_t missing = MissingFrameBytes(m_buffer.ReadPtr(), m_buffer.Unread());
    while (len > 0 && missing > 0) {
      // With 300 bytes missing and 1000 arrived, 300 are appended and 700 remain; with only 200
      // arrived, all are taken and the frame stays open.
      const int take = missing < len ? missing : len;
      const int r = Append(bytes, take, interleaved);
      // Append returns 0 when an interleaved stream can't be cut, so the flag has to be tested
      // too.
      if (r != 0 || m_outOfStep) return r;
      bytes += take;
      len -= take;
      missing = MissingFrameBytes(m_buffer.ReadPtr(), m_buffer.Unread());
    }
    // Held bytes come before the arrival, so cutting the arrival directly is allowed only when
    // none are left.
    if (m_buffer.Unread() == 0 && len > 0) {
      const int32_t used = CutLeadingFrames(bytes, len, this);
      bytes += used;
      len -= used;
    }
    if (len == 0) return 0;
    data = reinterpret_cast<const char*>(bytes);
  }
  return Append(reinterpret_cast<const uint8_t*>(data), len, interleaved);
}

int CRTSPClient::Append(const uint8_t* data, int len, bool interleaved) {
  if (m_buffer.AddData(reinterpret_cast<const char*>(data), len) != 0) {
    // What was held was dropped with the arrival: whatever comes next
    // begins somewhere inside a message or a frame.
    m_outOfStep = true;
    if (!interleaved) {
      ORB_MEDIA_LOG_DEBUG("rtsp pdu len too large, drop!");
      return 0;
    }
    return -1;
  }
  const int32_t r = CutRtspStream(&m_buffer, interleaved, this);
  if (r < 0) m_outOfStep = true;
  // The result differs by stream kind, but the drop after the poll depends on m_outOfStep alone.
  return r < 0 && !interleaved ? -1 : 0;
}

void CRTSPClient::OnRtspMessage(HTTPCommon* message) {
  if (message->m_protocol != kHTTPProtocolRtsp || m_listener == nullptr) return;
  if (message->m_kind == HTTPCommon::kKindResponse) {
    uint32_t cseq = 0;
    // Erased before the listener is called, so OnResponse sees a count without this request. A
    // response that matches no entry is still delivered.
    if (ReadRtspCSeq(*message, &cseq)) m_transactions.erase(cseq);
    const orb::DRef<CRTSPResponsePdu> pdu(new CRTSPResponsePdu(static_cast<HTTPResponse*>(message)));
    m_listener->OnResponse(m_callObjectId, m_callSocket, pdu.Get());
    return;
  }
  const RtspMethodRow* row = FindRtspMethod(message->m_method);
  // A request whose method is unknown or has no handler is dropped here without an answer.
  if (row == nullptr || row->handler == nullptr) return;
  const orb::DRef<CRTSPRequestPdu> pdu(new CRTSPRequestPdu(static_cast<HTTPRequest*>(message)));
  (m_listener->*(row->handler))(m_callObjectId, m_callSocket, pdu.Get());
}

void CRTSPClient::OnInterleavedFrame(int32_t channel, const uint8_t* data, int32_t len) {
  DeliverFrame(channel, data, len);
}

void CRTSPClient::DeliverFrame(int32_t, const uint8_t*, int32_t) {}

int CRTSPClient::onClose(int objectId, int socket) {
  // State, transactions and holders are settled first, so the listener finds the connection
  // already lost and nothing open.
  Move(RtspConnEvent::kPeerClosed);
  m_transactions.clear();
  ReleasePending();
  return m_listener != nullptr ? m_listener->OnDisconnect(objectId, socket) : 0;
}

// Doesn't move the state; Connect does that from its own result. The key is passed as the
// listener's socket argument.
int CRTSPClient::onConnect(int objectId, int key, const char* host, int port) {
  return m_listener != nullptr ? m_listener->OnConnect(objectId, key, host, port) : 0;
}

int CRTSPClient::onSendDone(int, int, int sequence, int bytesSent) {
  // Any other count leaves the holders in place.
  if (bytesSent != 0) return 0;
  std::map<int, orb::DRef<AX_IAddRefAble>> done;  // released once the lock is left
  {
    AX_Guard<CNewMutex> lock(m_pendingLock);
    auto reported = m_pending.find(sequence);
    if (reported == m_pending.end()) return 0;
    // Rows go out in order: whatever is older was written too, even when
    // its own report was missed.
    auto end = std::next(reported);
    // With rows 5, 6 and 7 held, a report for 6 moves out 5 and 6 and keeps 7.
    done.insert(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(end));
    m_pending.erase(m_pending.begin(), end);
  }
  return 0;
}

CRTSPStdClient::CRTSPStdClient(IRTSPListener* listener) : CRTSPClient(listener) {
  Tcp()->SetBufferSize(ITPObject::kBufferTypeRecv, kMediaRecvBuffer);
  Tcp()->SetRecvBufferLen(kMediaReadChunk);
}

int CRTSPStdClient::SendData(int key, const char* bytes, int len, AX_IAddRefAble* holder) {
  // Without a holder nothing would keep the queued bytes alive until they are written.
  if (holder == nullptr) return -1;
  const int row = Tcp()->PushData(key, bytes, len);
  if (row < 0) return row;
  return KeepPending(row, holder);
}

int CRTSPStdClient::onData(int objectId, int socket, const char* data, int len) {
  return ReceiveBytes(objectId, socket, data, len, true);
}

void CRTSPStdClient::DeliverFrame(int32_t channel, const uint8_t* data, int32_t len) {
  // Frames of other channels, or with no session bound, are dropped here after being cut, so the
  // stream keeps its place.
  if (channel == 0 && m_session != nullptr && !IsDeliveryHeld()) m_session->OnInterleavedRtp(data, len);
}
