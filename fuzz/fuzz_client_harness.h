// A server client with its worker's entry points open to a harness: host
// requests parked as their commands park them, the server's bytes handed
// over as the engine's received-bytes notices, and a new connection's state
// before each input. The module is never started and has no socket engine,
// so whatever it sends is refused by the send path, and everything runs on
// the fuzzer's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/d_ref_obj.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "core/server_info_msgs.h"
#include "fuzz_check.h"

namespace fuzz {

template <class Module>
class ClientHarness : public Module {
 public:
  template <class... Args>
  explicit ClientHarness(Args&&... args) : Module(std::forward<Args>(args)...) {}

  // Parks a request of cmd under seq, to be answered by an answer of
  // operation. The body, for a check after the input; kept for the input.
  template <class Body>
  Body* Expect(int32_t cmd, int32_t seq, uint32_t operation) {
    orb::DRef<Qovra::QOVRAMessage> msg = Qovra::QOVRAMessage::Create(cmd);
    Body* body = msg ? msg->template GetBodyAs<Body>() : nullptr;
    Check(body != nullptr);
    body->m_seq = seq;
    this->Park(seq, operation, msg.Get());
    m_kept.push_back(msg);
    return body;
  }
  // A host command of cmd, served by the module's request rows at once.
  template <class Body, class Fill>
  void Command(int32_t cmd, Fill&& fill) {
    orb::DRef<Qovra::QOVRAMessage> msg = Qovra::QOVRAMessage::Create(cmd);
    Body* body = msg ? msg->template GetBodyAs<Body>() : nullptr;
    Check(body != nullptr);
    std::forward<Fill>(fill)(*body);
    this->DealWithOneRequest(msg.Get());
  }
  // The bytes as the engine hands them to the session: a received-bytes
  // notice of the current socket, handled by the worker's dispatcher.
  void Receive(const uint8_t* data, size_t size) {
    orb::DRef<Qovra::QOVRAMessage> notice = Qovra::QOVRAMessage::Create(Qovra::kCmdNetPdu);
    auto* pdu = notice ? notice->template GetBodyAs<Qovra::NetPduMsg>() : nullptr;
    Check(pdu != nullptr);
    pdu->SetData(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    pdu->m_seq = this->GetSid();
    this->DealWithOneNotify(notice.Get());
  }
  // The input's bytes from begin on: in one piece when mode is even, else
  // cut into pieces at every 0xFF byte.
  void Feed(uint8_t mode, const uint8_t* begin, const uint8_t* end) {
    if ((mode & 1) == 0) {
      if (begin != end) Receive(begin, static_cast<size_t>(end - begin));
      return;
    }
    const uint8_t* piece = begin;
    for (const uint8_t* p = begin; p != end; ++p) {
      if (*p != 0xff) continue;
      if (p != piece) Receive(piece, static_cast<size_t>(p - piece));
      piece = p + 1;
    }
    if (piece != end) Receive(piece, static_cast<size_t>(end - piece));
  }
  // A new connection's state: an empty stream, no parked request, logged
  // in (the server's pushes are served only inside a session).
  void Reset() {
    this->AnswerAllParked(Qovra::kReplyNotHandled);
    m_kept.clear();
    this->m_parser->Reset();
    this->SetLoggedIn(true);
    this->SetSessionIds(0, 0);
  }

 protected:
  ~ClientHarness() override = default;

 private:
  std::vector<orb::DRef<Qovra::QOVRAMessage>> m_kept;
};

// What the server-status family (the management and picture servers share
// it) fills from a status list and a server's description.
inline void CheckServerStatusTexts(const Qovra::QueryServerListMsg& servers,
                                   const Qovra::QueryServerInfoBaseMsg& desc) {
  CheckTexts(servers.m_domainId, servers.m_version);
  for (const Qovra::ServerStatusInfo& s : servers.m_servers) CheckTexts(s.m_code, s.m_name, s.m_org, s.m_ip);
  for (const Qovra::PlatformStatusInfo& p : servers.m_platforms) CheckText(p.m_domainId);
  CheckTexts(desc.m_serverCode, desc.m_domainId, desc.m_version);
}

}  // namespace fuzz
