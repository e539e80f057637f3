#include "modules/server/server_session.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/d_logger.h"
#include "base/d_ref_obj.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "modules/server/zunk_socket_handler.h"
#include "netengine/d_net_engine.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "protocol/cfl_unit_name_table.h"
#include "protocol/http_codes.h"
#include "protocol/messages/client/cfl_cu_heart_beat.h"

namespace Qovra {

namespace {
constexpr const char* kLogModule = "ServerSession";
}  // namespace

ServerSession::ServerSession(orb::DRefObj* owner)
    : orb::DRefInterface(owner),
      m_parser(std::make_unique<CFLStreamParser>(0, 0, this)),
      m_handler(orb::DMakeRef<ZUNKSocketHandler>(this)) {}

ServerSession::~ServerSession() {
  DetachHandler();
  // The engine would keep the connection open for nobody.
  CloseSocket();
}

int32_t ServerSession::Connect(const char* ip, int32_t port) {
  if (IsConnected()) return 0;
  if (m_engine == nullptr) return -1;
  int32_t sid = -1;
  if (m_engine->GetBackend() != nullptr && m_handler) {
    sid = m_engine->CreateSocket(orb::DRef<orb::DSocketHandler>(m_handler.Get()));
  }
  if (sid < 0) {
    m_sid.store(-1, std::memory_order_release);
    return m_engine->GetBackend() != nullptr ? sid : orb::kNEWrongState;
  }
  m_engine->SetSendBufferLimit(sid, static_cast<int32_t>(m_sendChunkSize));
  // A server whose host is gone is noticed below the protocol too.
  m_engine->SetKeepAlive(sid, true);
  // Bytes of an earlier connection must not run into this one.
  m_parser->Reset();
  m_releasedSid.store(-1, std::memory_order_release);
  m_sid.store(sid, std::memory_order_release);
  const int32_t result = m_engine->Connect(sid, ip, port, kConnectTimeoutMs);
  if (result != 0) {
    // Refused at once: nothing will use this socket. Its close report names
    // an id that is no longer ours and is ignored.
    m_sid.store(-1, std::memory_order_release);
    m_engine->Close(sid);
    return result;
  }
  m_connected.store(true, std::memory_order_release);
  return 0;
}

void ServerSession::StampRequest(CFLMessage* msg) const {
  msg->m_id = m_id;
  msg->m_unit = kCFLUnitClient;
  msg->m_session = m_session;
}

int32_t ServerSession::SendPdu(CFLMessage* msg) {
  if (msg == nullptr) return kSendNothing;
  orb::DRef<CFLMessage> hold(msg);
  StampRequest(msg);
  if (msg->Encode() < 0) return kSendEncodeFailed;
  const HTTPCommon& text = msg->Http();
  // A body of 8192 bytes or more is not in the output area: sending the
  // counted length from it would read past the area.
  if (text.m_contentLength >= HTTPCommon::kLargeBodyThreshold || text.m_outputLength <= 0 ||
      text.m_outputLength > HTTPCommon::kOutputSize) {
    return kSendEncodeFailed;
  }
  return SendData(text.m_outputLength, text.m_output);
}

int32_t ServerSession::SendPduWithBody(int32_t len, CFLMessage* msg, const char* data) {
  if (msg == nullptr || data == nullptr || len < 1) return kSendNothing;
  orb::DRef<CFLMessage> hold(msg);
  HTTPCommon& text = msg->Http();
  text.m_contentType = kHTTPContentOctetStream;
  text.m_contentLength = len;
  if (len < HTTPCommon::kLargeBodyThreshold) {
    if (text.SetBody(data, len) != 0) return kSendEncodeFailed;
    return SendPdu(msg);
  }
  StampRequest(msg);
  if (msg->Encode() < 0) return kSendEncodeFailed;
  // The output counts the body, which the encoder leaves to the sender.
  const int64_t head = static_cast<int64_t>(text.m_outputLength) - len;
  if (head <= 0 || head > HTTPCommon::kOutputSize || head + len > INT32_MAX) {
    return kSendEncodeFailed;
  }
  const auto total = static_cast<size_t>(head + len);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[total]);
  if (!buffer) return kSendFailed;
  std::memcpy(buffer.get(), text.m_output, static_cast<size_t>(head));
  std::memcpy(buffer.get() + head, data, static_cast<size_t>(len));
  return SendData(static_cast<int32_t>(total), buffer.get());
}

int32_t ServerSession::SendHeartBeat(int32_t seq) {
  const orb::DRef<CFLCUHeartBeatRequest> request = orb::DMakeRef<CFLCUHeartBeatRequest>();
  if (!request) return kSendFailed;
  orb::DStrCopy(request->m_host, m_serverAddr.c_str(), static_cast<int32_t>(sizeof(request->m_host)));
  request->m_port = static_cast<uint32_t>(m_port);
  request->m_sequence = static_cast<uint32_t>(seq);
  request->m_id = m_id;
  const int64_t now = platform::UnixTimeMs() / 1000;
  // The wire carries the low 32 bits of the elapsed seconds.
  request->m_expires = static_cast<uint32_t>(static_cast<uint64_t>(now - m_loginTime));
  return SendPdu(request.Get());
}

int32_t ServerSession::SendData(int32_t len, const char* buf) {
  if (m_engine == nullptr || buf == nullptr || len < 1) return kSendFailed;
  bool accepted = false;
  int32_t wait = 0;
  uint32_t divisor = 1;
  bool first = true;
  while (len > 0 && wait <= kMaxSendWaitMs) {
    const uint32_t chunk = m_sendChunkSize / std::min<uint32_t>(divisor, 2);
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(chunk, len));
    wait += 10;
    // Also after an accepted piece: the engine needs the time to drain the
    // socket's queue, which holds at most one chunk.
    if (!first) SleepMs(wait);
    first = false;
    const int32_t code = SendPiece(buf, piece);
    if (code == 0) {
      buf += piece;
      len -= piece;
      accepted = true;
      continue;
    }
    ORB_LOG_DEBUG(kLogModule, "SendData buflen=%d,sendlen=%d,sendret=%d", len, piece, code);
    if (code == orb::kNESendQueueFull) {
      ++divisor;
      continue;
    }
    break;
  }
  if (len == 0) return kSendOk;
  // The peer holds the front of a message whose rest will never come.
  if (accepted) BreakConnection();
  return kSendFailed;
}

int32_t ServerSession::SendPiece(const char* data, int32_t len) {
  return m_engine->Send(GetSid(), data, len);
}

void ServerSession::SleepMs(int32_t ms) { platform::SleepMs(static_cast<uint32_t>(ms)); }

void ServerSession::OnPdu(int32_t, int32_t, CFLMessage*) {}

void ServerSession::OnLargePdu(int32_t, int32_t, CFLMessage*, const char*, int32_t) {}

void ServerSession::onError(int32_t, int32_t, int32_t) {}

void ServerSession::PostReceivedBytes(orb::DMessageQueue* queue, int32_t sid, const char* data,
                                      int32_t len) {
  if (data == nullptr || len < 1) return;
  orb::DRef<QOVRAMessage> msg = QOVRAMessage::Create(kCmdNetPdu);
  auto* body = msg ? msg->GetBodyAs<NetPduMsg>() : nullptr;
  if (body != nullptr) {
    body->SetData(data, len);
    body->m_seq = sid;
    if (body->GetLength() == len && queue != nullptr &&
        QOVRAMessage::Post(msg.Get(), queue, nullptr, false) == 0) {
      return;
    }
  }
  // The parser would run on past the gap and cut messages out of the
  // middle of others. A socket the worker has left is closed already.
  ORB_LOG_ERROR(kLogModule, "ServerSession lost %d received bytes, closing sid %d", len, sid);
  if (sid == GetSid()) BreakConnection();
}

void ServerSession::OnSocketReleased(int32_t sid) {
  if (sid >= 0 && sid == GetSid()) m_releasedSid.store(sid, std::memory_order_release);
}

bool ServerSession::MayClose(int32_t sid) const {
  return sid >= 0 && m_engine != nullptr && sid != m_releasedSid.load(std::memory_order_acquire);
}

void ServerSession::CloseSocket() {
  const int32_t sid = m_sid.exchange(-1, std::memory_order_acq_rel);
  m_connected.store(false, std::memory_order_release);
  if (MayClose(sid)) m_engine->Close(sid);
}

void ServerSession::ForgetSocket() {
  m_sid.store(-1, std::memory_order_release);
  m_connected.store(false, std::memory_order_release);
}

void ServerSession::BreakConnection() {
  const int32_t sid = GetSid();
  if (MayClose(sid)) m_engine->Close(sid);
}

void ServerSession::DetachHandler() {
  if (m_handler) m_handler->Detach();
}

}  // namespace Qovra
