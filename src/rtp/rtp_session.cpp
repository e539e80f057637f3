/*
 * Moves one session's RTP and RTCP between sockets and listeners. Transport 0 uses UDP clients and
 * servers, transport 1 a single TCP client, and transport 2 opens no socket here. Received RTP,
 * from ReadUdp or from onData, ends in DeliverReceived, which checks it before the listener hears
 * of it. Outgoing packets wait in a queue that SendStep empties at a paced interval, while
 * NextDueMs tells the caller when the next step is worth making. Buffer sizes and the bind address
 * are read when a socket is made, so they must be set before Listen or Connect.
 */
#include "rtp/rtp_session.h"

#include <cstring>

#include "axapi/ax_os.h"
#include "base/d_logger.h"
#include "base/d_str.h"
#include "platform/address_bytes.h"
#include "platform/socket.h"
#include "rtp/rtcp_packet.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_tcp_framing.h"
#include "tpsocket/tp_address.h"
#include "tpsocket/tp_tcp_client.h"
#include "tpsocket/tp_udp_client.h"
#include "tpsocket/tp_udp_server.h"

namespace {

constexpr int32_t kTcpRecvBufferFactorNum = 3;  // the TCP receive buffer is 1.5 times the socket's
constexpr int32_t kTcpRecvBufferFactorDen = 2;
constexpr int32_t kSdesCname = 3;
constexpr char kSdesText[] = "qomtur";

bool ValidTarget(const char* host, int32_t port) { return host != nullptr && host[0] != '\0' && port >= 1; }

// Compares the host bytes and ignores the port, so one machine sending from two ports matches. An
// address that yields no host bytes matches nothing, not even another such address.
bool SameHost(const platform::SocketAddress& a, const platform::SocketAddress& b) {
  uint8_t x[platform::kMaxHostBytes];
  uint8_t y[platform::kMaxHostBytes];
  const int32_t n = platform::AddressHostBytes(a, x);
  return n > 0 && n == platform::AddressHostBytes(b, y) && std::memcmp(x, y, static_cast<size_t>(n)) == 0;
}

}  // namespace

// Both clocks start at the present, so the first receiver report and the first paced send fall due
// one interval after construction.
CRTPSession::CRTPSession(int32_t sessionId, int32_t transport)
    : m_sessionId(sessionId),
      m_transport(transport),
      m_lastRtcpMs(AX_OS::GetTickMs()),
      m_lastSendMs(AX_OS::GetTickMs()) {
  // A zero length marks an address as not known yet; AcceptSource, SetRtcpRemote and onConnect
  // test for it.
  platform::ClearAddress(&m_rtpPeer);
  platform::ClearAddress(&m_rtcpPeer);
  platform::ClearAddress(&m_serverAddr);
}

// The sockets go first because they hold a pointer to this session, and the TCP client's rows may
// still refer to packets kept in m_tcpPending.
CRTPSession::~CRTPSession() {
  m_rtpClient.reset();
  m_rtcpClient.reset();
  m_rtpServer.reset();
  m_rtcpServer.reset();
  ReleaseQueued();
  m_tcpPending.clear();
}

// Drops what SendStep has not taken yet; packets already handed to the TCP client stay in
// m_tcpPending.
void CRTPSession::ReleaseQueued() { m_sendQueue.clear(); }

void CRTPSession::SetPollTimeout(int32_t seconds) { SetPollTimeout(seconds, 0); }

// The values are stored as well as passed on, so that sockets made later get them through
// ApplySocketSettings.
void CRTPSession::SetPollTimeout(int32_t seconds, int32_t microseconds) {
  m_pollSec = seconds;
  m_pollUsec = microseconds;
  for (ITPObject* socket : {m_rtpClient.get(), m_rtcpClient.get(), m_rtpServer.get(), m_rtcpServer.get()}) {
    if (socket != nullptr) socket->SetPollTimeout(seconds, microseconds);
  }
}

// Takes effect for sockets made from now on; those already open keep their sizes.
void CRTPSession::SetSocketBufferSizes(int32_t recv, int32_t send) {
  m_recvBufSize = recv;
  m_sendBufSize = send;
}

void CRTPSession::SetListeners(IRTPListener* rtp, IRTCPListener* rtcp) {
  m_rtpListener = rtp;
  m_rtcpListener = rtcp;
}

// A null host is stored as an empty one, which MakeUdpClient reads as no particular local host.
void CRTPSession::SetBindAddress(const char* host, int32_t port) {
  orb::DStrCopy(m_bindHost, host != nullptr ? host : "", sizeof m_bindHost);
  m_bindPort = port;
}

// Each caller runs this between creating the socket object and letting it listen or connect.
void CRTPSession::ApplySocketSettings(ITPObject* socket) {
  socket->SetBufferSize(ITPObject::kBufferTypeRecv, m_recvBufSize);
  socket->SetBufferSize(ITPObject::kBufferTypeSend, m_sendBufSize);
  socket->SetPollTimeout(m_pollSec, m_pollUsec);
}

ITPObject* CRTPSession::SocketOf(int objectId) const {
  switch (objectId) {
    case kRtpClientId: return m_rtpClient.get();
    case kRtcpClientId: return m_rtcpClient.get();
    case kRtpServerId: return m_rtpServer.get();
    case kRtcpServerId: return m_rtcpServer.get();
    default: return nullptr;
  }
}

// Opens RTP on port and RTCP on port + 1; a negative result means the pair is not usable. If the
// second half fails, the first server stays until another Listen replaces it or the session ends,
// so a caller can simply try the next pair.
int32_t CRTPSession::Listen(const char* host, int32_t port) {
  if (m_transport == 2) return 0;
  if (!ValidTarget(host, port)) return -1;
  orb::DStrCopy(m_listenHost, host, sizeof m_listenHost);
  m_listenPort = port;
  m_rtpServer.reset(new TPUDPServer(this, kRtpServerId));
  ApplySocketSettings(m_rtpServer.get());
  const int32_t first = m_rtpServer->Listen(host, port);
  if (first < 0) return first;
  m_rtcpServer.reset(new TPUDPServer(this, kRtcpServerId));
  ApplySocketSettings(m_rtcpServer.get());
  return m_rtcpServer->Listen(host, port + 1);
}

std::unique_ptr<ITPObject> CRTPSession::MakeUdpClient(int objectId, const char* host, int32_t port,
                                                      int32_t bindPort) {
  std::unique_ptr<ITPObject> client(new TPUDPClient(this, objectId));
  ApplySocketSettings(client.get());
  // A local host or port, if set, calls for an explicit bind; with neither, the plain connect
  // leaves the local end to the system. A port without a host passes null for the host.
  const int32_t r = m_bindHost[0] != '\0' || m_bindPort != 0
                        ? client->SetAddress(m_bindHost[0] != '\0' ? m_bindHost : nullptr, bindPort, host, port)
                        : client->Connect(host, port);
  if (r < 0) return nullptr;
  return client;
}

// For UDP this makes the RTP client and then the RTCP client on port + 1, returning the latter's
// socket. For TCP one connection carries the session, and a second Connect is refused while that
// client exists.
int32_t CRTPSession::Connect(const char* host, int32_t port) {
  if (m_transport == 2) return 0;
  if (!ValidTarget(host, port)) return -1;
  orb::DStrCopy(m_remoteHost, host, sizeof m_remoteHost);
  m_remotePort = port;
  if (m_transport == 0) {
    if (SetRtpRemote(host, port) < 0) return -1;
    return SetRtcpRemote(host, port + 1);
  }
  if (m_rtpClient) return -1;
  auto* tcp = new TPTCPClient(this, kRtpClientId);
  m_rtpClient.reset(tcp);
  ApplySocketSettings(tcp);
  // Multiplying comes before dividing, since 3 / 2 alone would be 1 in integers: a size of 100000
  // gives 150000.
  tcp->SetRecvBufferLen(m_recvBufSize * kTcpRecvBufferFactorNum / kTcpRecvBufferFactorDen);
  tcp->SetSendQueueLimit(kSendQueueLimit);
  const int32_t r = tcp->Connect(host, port);
  if (r < 0) {
    m_rtpClient.reset();
    return r;
  }
  TPStrToAddr(host, port, &m_rtpPeer);
  // From here on the server's host is known, as it is for UDP after SetRtpRemote.
  m_serverAddr = m_rtpPeer;
  return r;
}

int32_t CRTPSession::SetRtpRemote(const char* host, int32_t port) {
  if (m_transport != 0 || !ValidTarget(host, port)) return -1;
  // A failure leaves no RTP client at all, because the null result replaces the earlier one.
  m_rtpClient = MakeUdpClient(kRtpClientId, host, port, m_bindPort);
  if (!m_rtpClient) return -1;
  TPStrToAddr(host, port, &m_serverAddr);
  return m_rtpClient->GetSocket();
}

int32_t CRTPSession::SetRtcpRemote(const char* host, int32_t port) {
  if (m_transport != 0) return -1;
  // A bind port of 5000 gives 5001 for RTCP, while 0 has to stay 0 to mean no chosen port instead
  // of becoming port 1.
  m_rtcpClient = MakeUdpClient(kRtcpClientId, host, port, m_bindPort != 0 ? m_bindPort + 1 : 0);
  if (!m_rtcpClient) return -1;
  // The host given for RTP takes precedence; the RTCP host fills in when none is known.
  if (m_serverAddr.length == 0) TPStrToAddr(host, port, &m_serverAddr);
  return m_rtcpClient->GetSocket();
}

// The servers, the queue and the known server address stay, so receiving goes on, but SendStep
// sends nothing until a client exists again.
void CRTPSession::CloseClients() {
  m_rtpClient.reset();
  m_rtcpClient.reset();
}

// A full queue is handled by transport: TCP refuses the new packet with -2 and keeps the old ones,
// while UDP throws away the whole backlog and then takes the new packet. The UDP test is for more
// than the limit, so that queue can hold one packet above it.
int32_t CRTPSession::QueueRtpPacket(CRTPPacket* packet) {
  if (packet == nullptr) return -1;
  if (m_transport == 1 && static_cast<int32_t>(m_sendQueue.size()) >= kSendQueueLimit) return -2;
  if (m_transport == 0 && static_cast<int32_t>(m_sendQueue.size()) > kSendQueueLimit) {
    ORB_MEDIA_LOG_DEBUG("rtp buffer exceed ,clean all.");
    ReleaseQueued();
  }
  if (!m_rtpClient && !m_rtpServer) return -1;
  m_sendQueue.emplace_back(packet);
  // The lock keeps SetWakeUp from replacing the pointer while Wake is being called.
  platform::ScopedLock lock(m_wakeUpLock);
  if (m_wakeUp) m_wakeUp->Wake();
  return 0;
}

void CRTPSession::SetWakeUp(CRTPWakeUp* wakeUp) {
  platform::ScopedLock lock(m_wakeUpLock);
  m_wakeUp = wakeUp;
}

// The conditions mirror those of SendStep and CheckReceiverReport. A deadline reported for work
// that those methods would refuse would end the caller's wait again and again with nothing done.
int64_t CRTPSession::NextDueMs(int64_t nowMs) const {
  int64_t due = kNoDeadline;
  if (m_rtpClient && !m_sendQueue.empty()) {
    // This may lie in the past after an idle spell, which makes the packet due at once.
    due = m_lastSendMs + kSendIntervalMs;
  } else if (m_rtpClient && m_transport == 1 && !m_tcpPending.empty()) {
    // Rows the TCP client still holds go out as the socket takes them: a
    // look every send interval, not a spin.
    due = nowMs + kSendIntervalMs;
  }
  if (m_transport == 0 && m_rtcpOn && m_rtcpClient && m_lastRtcpMs + kRtcpIntervalMs < due) {
    due = m_lastRtcpMs + kRtcpIntervalMs;
  }
  return due;
}

// Returns true when at least one packet left the queue. UDP sends one packet per interval; TCP
// hands over packets until the client refuses one, and the rest wait for a later step.
bool CRTPSession::SendStep(int64_t nowMs) {
  if (m_sendQueue.empty() || !m_rtpClient || nowMs - m_lastSendMs < kSendIntervalMs) return false;
  // Set before the attempt, so a failed send is tried again after a full interval and not in a
  // tight loop.
  m_lastSendMs = nowMs;
  if (m_transport == 0) {
    const CRTPPacket* packet = m_sendQueue.front().Get();
    const int32_t len = packet->PacketLength();
    // On a failed or short send the packet stays at the front and keeps its turn.
    if (m_rtpClient->SendNow(0, reinterpret_cast<const char*>(packet->Bytes()), len) != len) return false;
    m_sendQueue.pop_front();
    return true;
  }
  bool sent = false;
  while (!m_sendQueue.empty()) {
    const CRTPPacket* packet = m_sendQueue.front().Get();
    const int row = m_rtpClient->PushData(packet->GetSequence(), reinterpret_cast<const char*>(packet->Bytes()),
                                          packet->PacketLength());
    if (row < 0) break;
    // Keeps the packet's bytes alive while the client holds the row; onSendDone looks in the same
    // map to let go of them.
    m_tcpPending[row] = std::move(m_sendQueue.front());  // the queue's reference moves here
    m_sendQueue.pop_front();
    sent = true;
  }
  return sent;
}

// Decides whether a datagram may enter the session, and keeps track of the peer for the two server
// sockets. Datagrams on the client sockets pass after the host check without touching the peer
// addresses.
bool CRTPSession::AcceptSource(const platform::SocketAddress& from, int objectId) {
  // Once the media server is known, nobody else can feed this stream.
  if (m_serverAddr.length > 0 && !SameHost(from, m_serverAddr)) return false;
  const bool rtp = objectId == kRtpServerId;
  if (!rtp && objectId != kRtcpServerId) return true;
  platform::SocketAddress& peer = rtp ? m_rtpPeer : m_rtcpPeer;
  // The listener hears of a peer when its address or port changes, not for every datagram.
  if (TPAddrCompare(from, peer) == 0) return true;
  peer = from;
  // Room for the longest IPv6 text, 45 characters, and its NUL.
  char host[46] = "";
  int port = 0;
  TPAddrToStr(from, host, sizeof host, &port);
  if (rtp && m_rtpListener != nullptr) m_rtpListener->OnPeerAddress(m_sessionId, kRtpServerId, host, port);
  if (!rtp && m_rtcpListener != nullptr) m_rtcpListener->OnPeerAddress(m_sessionId, kRtcpServerId, host, port);
  return true;
}

// Both UDP and TCP input come through here. A packet that TakeReceived rejects is dropped without
// a word to the listener, and -2 is also counted as a bad version.
void CRTPSession::DeliverReceived(CRTPPacket* packet, int32_t len, int objectId) {
  const int32_t taken = packet->TakeReceived(len);
  if (taken == -2) m_badVersion.fetch_add(1, std::memory_order_relaxed);
  if (taken != 0) return;
  const uint32_t seq = packet->GetSequence();
  // SendReceiverReport puts this value in its report block.
  if (seq > m_highestSeq) m_highestSeq = seq;
  if (m_rtpListener != nullptr) DeliverRtp(m_sessionId, objectId, packet);
}

// Delivers at most one datagram per call, from a batch fetched by one system read. True means the
// caller may call again; false means there is nothing more for now.
bool CRTPSession::ReadRtpAhead(ITPObject* socket, int objectId) {
  std::unique_ptr<ReadAhead>& own = m_readAhead[objectId == kRtpServerId ? 0 : 1];
  if (!own) own.reset(new ReadAhead());
  ReadAhead& ahead = *own;
  if (ahead.next == ahead.count) {
    // A batch that came back short has emptied the socket, so this call ends the run without
    // another read. After a short read of 3, the first three calls return true, the fourth returns
    // false and the fifth reads the socket again.
    if (ahead.drained) {
      ahead.drained = false;
      return false;
    }
    for (int32_t i = 0; i < kReadAhead; ++i) {
      // Slots that the last read left unfilled still own their packet and use it again; those
      // delivered from need a new one.
      if (!ahead.packets[i]) ahead.packets[i] = CPacketPool::GetRTPPacket();
      ahead.slots[i] = {ahead.packets[i]->Bytes(), CRTPPacket::kCapacity, 0, {}};
    }
    const int32_t n = platform::SocketRecvMany(socket->GetSocket(), ahead.slots, kReadAhead);
    ahead.next = 0;
    ahead.count = n > 0 ? n : 0;
    if (n <= 0) return false;
    ahead.drained = n < kReadAhead;
  }
  const int32_t i = ahead.next++;
  // The slot gets a fresh packet before the next read; nothing of the
  // session is touched after the delivery, which may remove it.
  const orb::DRef<CRTPPacket> packet = std::move(ahead.packets[i]);
  const platform::RecvSlot& slot = ahead.slots[i];
  // A datagram larger than the area is dropped whole.
  if (slot.length < 0 || !AcceptSource(slot.from, objectId)) return true;
  DeliverReceived(packet.Get(), slot.length, objectId);
  return true;
}

// Reads one datagram and hands out each RTCP packet in it separately. False means the socket had
// nothing or failed.
bool CRTPSession::ReadRtcpDatagram(ITPObject* socket, int objectId) {
  platform::SocketAddress from;
  platform::ClearAddress(&from);
  const int32_t r = platform::SocketRecvFrom(socket->GetSocket(), m_rtcpBuffer, sizeof m_rtcpBuffer, &from);
  // An oversized datagram is already off the socket, so it is skipped and reading goes on, as for
  // an empty one or one from a foreign host.
  if (r < 0 && r != -platform::kWsaEMsgSize) return false;
  if (r <= 0 || !AcceptSource(from, objectId)) return true;
  WalkRtcpCompound(m_rtcpBuffer, r, [&](int32_t, const uint8_t* bytes, int32_t count) {
    // Each listener call gets its own copy, because m_rtcpBuffer is overwritten by the next read.
    const orb::DRef<CRTCPPacket> packet = CPacketPool::GetRTCPPacket();
    packet->Fill(bytes, count);
    if (m_rtcpListener != nullptr) DeliverRtcp(m_sessionId, objectId, packet.Get());
  });
  return true;
}

bool CRTPSession::ReadUdp(int objectId) {
  ITPObject* socket = SocketOf(objectId);
  if (m_transport != 0 || socket == nullptr || socket->GetSocket() < 0) return false;
  if (objectId == kRtpServerId || objectId == kRtpClientId) return ReadRtpAhead(socket, objectId);
  return ReadRtcpDatagram(socket, objectId);
}

// Returns 1 while no report is due, -1 for a transport without reports, and otherwise the result
// of the send.
int32_t CRTPSession::CheckReceiverReport(int64_t nowMs) {
  if (m_transport != 0) return -1;
  if (!m_rtcpOn || !m_rtcpClient || nowMs - m_lastRtcpMs < kRtcpIntervalMs) return 1;
  return SendReceiverReport(nowMs);
}

int32_t CRTPSession::SendReceiverReport(int64_t nowMs) {
  if (m_transport != 0 || !m_rtcpClient) return -1;
  // Moved on before the send, so a failure waits a full interval before the next attempt.
  m_lastRtcpMs = nowMs;
  // Built from zeroed packets, never from a reused packet's old bytes.
  const orb::DRef<CRTCPPacket> rr = CPacketPool::GetRTCPPacket();
  rr->Reset(kRtcpRR);
  // The fraction fills the low byte and the running total sits above it: fraction 5 with 2 packets
  // lost gives 0x0205.
  const RtcpReportBlock block{m_ssrc, static_cast<uint32_t>(m_fractionLost) | (m_cumulativeLost << 8),
                              m_highestSeq, 0, 0, 0};
  // The fraction covers the time since the last report and starts again, while the cumulative
  // count carries on.
  m_fractionLost = 0;
  rr->AddReportBlock(block, 1);
  const orb::DRef<CRTCPPacket> sdes = CPacketPool::GetRTCPPacket();
  sdes->Reset(kRtcpSDES);
  RtcpSdesChunk chunk{};
  chunk.ssrc = static_cast<uint32_t>(m_sessionId);
  chunk.itemType = kSdesCname;
  chunk.itemLength = sizeof kSdesText;  // the text and its NUL
  std::memcpy(chunk.text, kSdesText, sizeof kSdesText);
  sdes->AddSdesChunk(chunk, 1);
  // Report and description travel as one compound datagram with the report first, so the buffer
  // has room for two full packets.
  uint8_t datagram[2 * CRTCPPacket::kCapacity];
  const int32_t rrLen = rr->DeclaredLength();
  const int32_t sdesLen = sdes->DeclaredLength();
  std::memcpy(datagram, rr->Bytes(), static_cast<size_t>(rrLen));
  std::memcpy(datagram + rrLen, sdes->Bytes(), static_cast<size_t>(sdesLen));
  const int32_t total = rrLen + sdesLen;
  return m_rtcpClient->SendNow(0, reinterpret_cast<const char*>(datagram), total) == total ? 0 : -1;
}

int CRTPSession::DeliverRtp(int sessionId, int objectId, CRTPPacket* packet) {
  return m_rtpListener != nullptr ? m_rtpListener->OnRTPPacket(sessionId, objectId, packet) : 0;
}

int CRTPSession::DeliverRtcp(int sessionId, int objectId, CRTCPPacket* packet) {
  return m_rtcpListener != nullptr ? m_rtcpListener->OnRTCPPacket(sessionId, objectId, packet) : 0;
}

// Input goes through in pieces of at most kTcpChunk, each parsed before the next is added, so a
// large read does not pile up in the stream buffer all at once.
int CRTPSession::onData(int objectId, int, const char* data, int len) {
  if (m_transport != 1 || data == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  for (int offset = 0; offset < len; offset += kTcpChunk) {
    const int chunk = len - offset < kTcpChunk ? len - offset : kTcpChunk;
    ParseTcpStream(bytes + offset, chunk, objectId);
  }
  return 0;
}

// Appends the bytes, then cuts off as many whole frames as the buffer holds. A partial frame stays
// there until later data completes it.
void CRTPSession::ParseTcpStream(const uint8_t* data, int32_t len, int objectId) {
  if (objectId != kRtpClientId) return;
  if (!m_streamBuffer) m_streamBuffer.reset(new CFIFOBuffer());
  if (m_streamBuffer->AddData(data, len) != 0) {
    ORB_MEDIA_LOG_DEBUG("warning: _remoteRTPBuffer->AddData() failed!!\n");
  }
  // A stream that lost its framing never finds it again.
  while (!m_tcpFramingBroken) {
    RtpTcpFrame frame;
    const RtpTcpCut cut = CutRtpTcpFrame(m_streamBuffer->ReadPtr(), m_streamBuffer->Unread(), &frame);
    if (cut == RtpTcpCut::kNeedMore) return;
    if (cut == RtpTcpCut::kProtocolError) {
      ORB_MEDIA_LOG_DEBUG("wrong protocol: extenstion detection fault while over TCP! \n");
      m_tcpFramingBroken = true;
      return;
    }
    // Frames of other kinds are skipped by the Consume below without being delivered.
    if (cut == RtpTcpCut::kPacket) {
      const orb::DRef<CRTPPacket> packet = CPacketPool::GetRTPPacket();
      // Copied before Consume, since the read pointer refers to the stream buffer's own memory.
      std::memcpy(packet->Bytes(), m_streamBuffer->ReadPtr(), static_cast<size_t>(frame.length));
      DeliverReceived(packet.Get(), frame.length, kRtpClientId);
    }
    m_streamBuffer->Consume(frame.length);
  }
}

// The listener is told with the server's object id, whichever socket closed.
int CRTPSession::onClose(int, int) {
  if (m_transport == 1 && m_rtpListener != nullptr) m_rtpListener->OnRTPClose(m_sessionId, kRtpServerId);
  return 0;
}

int CRTPSession::onConnect(int objectId, int, const char* host, int port) {
  if (m_transport != 1) return 0;
  if (objectId != kRtpClientId && objectId != kRtpServerId) {
    ORB_MEDIA_LOG_DEBUG("onConnect wtf? \n");
    return 0;
  }
  // The first peer stays: once an address is known, a further connection is answered with -1.
  if (m_rtpPeer.length > 0) return -1;
  if (TPStrToAddr(host, port, &m_rtpPeer) != 0) return -1;
  if (m_rtpListener != nullptr) m_rtpListener->OnPeerAddress(objectId, kRtpServerId, host, port);
  return 0;
}

int CRTPSession::onSendDone(int, int, int sequence, int bytesSent) {
  if (m_transport != 1) return 0;
  auto it = m_tcpPending.find(sequence);
  if (it == m_tcpPending.end()) {
    ORB_MEDIA_LOG_DEBUG("what the ??\n");
    return 0;
  }
  // Zero is the value that releases the packet. With any other the packet stays in the map, so its
  // bytes remain valid for the client.
  if (bytesSent != 0) {
    ORB_MEDIA_LOG_DEBUG("warning : RTP over TCP, send partial!!\n");
    return 0;
  }
  m_tcpPending.erase(it);
  return 0;
}
