#include "netengine/d_ne_socket_iocp.h"

#include "base/d_logger.h"
#include "netengine/d_net_address.h"
#include "netengine/d_net_engine_iocp.h"

namespace orb {

namespace {

constexpr char kLogFile[] = "DNESocketIOCP.cpp";

}  // namespace

DNESocketIOCP::DNESocketIOCP(DRef<DSocketHandler> handler, DNetEngineIOCP* engine)
    : DNESocket(std::move(handler)), m_engine(engine) {}

DNESocketIOCP::~DNESocketIOCP() { CloseOsSocket(); }

void DNESocketIOCP::CloseOsSocket() {
  if (m_socket == platform::kInvalidSocket) return;
  if (m_associated) {
    // The port closes the socket and fails what was started on it.
    m_engine->Port().CloseSocket(static_cast<uint32_t>(m_sid));
  } else {
    platform::SocketClose(m_socket);
  }
  m_socket = platform::kInvalidSocket;
  m_associated = false;
}

int32_t DNESocketIOCP::Associate(bool datagram) {
  if (m_socket == platform::kInvalidSocket) return kNEFailed;
  const int32_t rc = m_engine->Port().Associate(m_socket, static_cast<uint32_t>(m_sid), datagram);
  if (rc == 0) m_associated = true;
  return rc;
}

int32_t DNESocketIOCP::Send(const char* data, int32_t length) {
  if (IsUdp()) return SendToDestination(data, length);
  if (!TakesStreamSend()) {
    DLogger::Core().Log(kLogFile, __LINE__, nullptr, kLogError, "sid %d wrong state %d", m_sid,
                        m_state);
    return kNEFailed;
  }
  const int32_t admitted = AdmitStreamSend(data, length);
  if (admitted <= 0) return admitted;
  if (m_sendRoom == m_sendLimit && m_state != kNESockConnecting) {
    const int32_t sent = platform::SocketSend(m_socket, data, length);
    const int32_t done = sent > 0 ? sent : 0;  // the error shows again on the posted send
    if (done == length) return 0;
    const int32_t rest = length - done;
    m_sendRoom -= rest;
    if (!m_associated) {
      // An accepted connection during OnAccept: the port does not serve it
      // yet, and the rest goes out once it does.
      m_sendQueue.push_back(DNECopyBuffer(data + done, rest));
      return 0;
    }
    auto op = std::make_unique<DNEOperationIOCP>(kNEOpSend);
    op->m_buffer = DNECopyBuffer(data + done, rest);
    const int32_t rc = PostSend(std::move(op));
    if (rc != 0) {
      // Part of the bytes may be gone already: the stream cannot go on.
      m_sendRoom += rest;
      m_engine->CloseLocked(this, m_sid);
      return rc;
    }
    return 0;
  }
  m_sendQueue.push_back(DNECopyBuffer(data, length));
  m_sendRoom -= length;
  return 0;
}

int32_t DNESocketIOCP::SendTo(const char* data, int32_t length, const char* host, int32_t port) {
  if (!IsUdp()) {
    DLogger::Core().Log(kLogFile, __LINE__, nullptr, kLogError, "sid %d wrong state %d", m_sid,
                        m_state);
    return kNEFailed;
  }
  return SendDatagram(data, length, host, port);
}

int32_t DNESocketIOCP::PostRecv(std::unique_ptr<DNEOperationIOCP> op) {
  op->m_type = kNEOpRecv;
  if (!op->m_buffer) op->m_buffer = DRef<DBuffer>(new DBuffer(kRecvBufferSize));
  op->m_buffer->SetSize(op->m_buffer->GetCapacity());
  // One buffer serves every receive of the socket: it is wiped once, when
  // the socket goes, for whatever secret a peer's bytes carried.
  op->m_buffer->WipeUsedOnRelease();
  op->AimAtBuffer(true);
  platform::ClearAddress(&op->address);
  if (m_engine->Port().StartRecv(static_cast<uint32_t>(m_sid), op.get()) != 0) return kNEFailed;
  op.release();  // the port's until its completion
  return 0;
}

int32_t DNESocketIOCP::PostQueuedSend() {
  if (m_sendQueue.empty()) return 0;
  auto op = std::make_unique<DNEOperationIOCP>(kNEOpSend);
  op->m_buffer = std::move(m_sendQueue.front());
  m_sendQueue.pop_front();
  return PostSend(std::move(op));
}

int32_t DNESocketIOCP::PostSend(std::unique_ptr<DNEOperationIOCP> op) {
  op->m_type = kNEOpSend;
  op->AimAtBuffer(false);
  platform::ClearAddress(&op->address);
  const int32_t rc = m_engine->Port().StartSend(static_cast<uint32_t>(m_sid), op.get());
  if (rc != 0) return rc;
  op.release();
  return 0;
}

}  // namespace orb
