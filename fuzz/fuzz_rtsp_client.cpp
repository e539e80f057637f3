// Bytes from a media server fed through the RTSP connection's receive path
// as its TCP client hands them over during a poll (the buffer, the stream
// cutter, the dispatch by method, the CSeq bookkeeping) into the RTSP client
// module's handlers of answers and server requests, and, on an interleaved
// connection, channel 0 frames into the bound RTP session and on through the
// communication unit into a live session's reorder list. Before the input the
// module has a request of each road step parked under CSeq 1 to 4, as its
// sends park them, and the connection has its own requests of those CSeqs
// open. No socket is made: the connection is never connected and
// the module never started, so everything runs on the fuzzer's thread.
//
// Input: bit 0 of the first byte chooses the interleaved connection, bit 1
// cuts the rest into pieces at every 0xFF byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/d_ref_obj.h"
#include "core/internal_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "fuzz_check.h"
#include "fuzz_module_env.h"
#include "modules/media/media_session.h"
#include "modules/media/rtsp_client_comm_mdl.h"
#include "protocol/http_common.h"
#include "rtp/rtp_comm_unit.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_sess_std_tcp.h"
#include "rtsp/rtsp_client.h"
#include "rtsp/rtsp_pdu.h"
#include "rtsp/rtsp_request_form.h"
#include "rtsp/rtsp_session_header.h"

namespace {

using fuzz::Check;
using fuzz::CheckTexts;

const char kTree[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Organization><Department coding="001" name="root"/></Organization>)";

constexpr int kObjectId = 3;
constexpr int kSocket = 9;
constexpr int32_t kSessionId = 5;

// The module with its waiting table open to the harness.
class RtspModuleHarness : public Qovra::CRTSPClientCommMdl {
 public:
  explicit RtspModuleHarness(Qovra::QOVRAModuleEnv* env) : Qovra::CRTSPClientCommMdl(env, 1, 2, false) {}

  // Parks a road's request of step operation under cseq, as its send does.
  Qovra::RtstMsg* Expect(int32_t cseq, int32_t operation) {
    orb::DRef<Qovra::QOVRAMessage> msg = Qovra::QOVRAMessage::Create(Qovra::kCmdRtst);
    auto* body = msg ? msg->GetBodyAs<Qovra::RtstMsg>() : nullptr;
    Check(body != nullptr);
    body->m_operation = operation;
    AddWaitingMsg(cseq, msg.Get());
    m_kept.push_back(msg);
    return body;
  }
  void Reset() {
    AnswerWaitingMsgs(Qovra::kReplyNotHandled);
    m_kept.clear();
  }
  IRTSPListener* Listener() { return this; }

 protected:
  ~RtspModuleHarness() override = default;

 private:
  std::vector<orb::DRef<Qovra::QOVRAMessage>> m_kept;
};

// Checks every message the connection cuts, then hands it to the module.
class CheckingListener : public IRTSPListener {
 public:
  explicit CheckingListener(IRTSPListener* module) : m_module(module) {}

  int OnDisconnect(int objectId, int socket) override { return m_module->OnDisconnect(objectId, socket); }
  int OnSetup(int o, int s, CRTSPRequestPdu* pdu) override { return Request(pdu, &IRTSPListener::OnSetup, o, s); }
  int OnAnnounce(int o, int s, CRTSPRequestPdu* pdu) override {
    return Request(pdu, &IRTSPListener::OnAnnounce, o, s);
  }
  int OnTeardown(int o, int s, CRTSPRequestPdu* pdu) override {
    return Request(pdu, &IRTSPListener::OnTeardown, o, s);
  }
  int OnOptions(int o, int s, CRTSPRequestPdu* pdu) override { return Request(pdu, &IRTSPListener::OnOptions, o, s); }
  int OnDescribe(int o, int s, CRTSPRequestPdu* pdu) override {
    return Request(pdu, &IRTSPListener::OnDescribe, o, s);
  }
  int OnPlay(int o, int s, CRTSPRequestPdu* pdu) override { return Request(pdu, &IRTSPListener::OnPlay, o, s); }
  int OnPause(int o, int s, CRTSPRequestPdu* pdu) override { return Request(pdu, &IRTSPListener::OnPause, o, s); }
  int OnRecord(int o, int s, CRTSPRequestPdu* pdu) override { return Request(pdu, &IRTSPListener::OnRecord, o, s); }
  int OnGetParameter(int o, int s, CRTSPRequestPdu* pdu) override {
    return Request(pdu, &IRTSPListener::OnGetParameter, o, s);
  }
  int OnServerRequest(int o, int s, CRTSPRequestPdu* pdu) override {
    return Request(pdu, &IRTSPListener::OnServerRequest, o, s);
  }
  int OnResponse(int objectId, int socket, CRTSPResponsePdu* pdu) override {
    Check(pdu != nullptr && pdu->GetResponse() != nullptr);
    CheckMessage(*pdu->GetResponse());
    return m_module->OnResponse(objectId, socket, pdu);
  }

 private:
  int Request(CRTSPRequestPdu* pdu, int (IRTSPListener::*handler)(int, int, CRTSPRequestPdu*), int objectId,
              int socket) {
    Check(pdu != nullptr && pdu->GetRequest() != nullptr);
    CheckMessage(*pdu->GetRequest());
    return (m_module->*handler)(objectId, socket, pdu);
  }
  // The arrival's identity is the one the poll reported; header texts end
  // inside their fields.
  static void CheckMessage(const HTTPCommon& message) { CheckTexts(message.m_session, message.m_transport); }

  IRTSPListener* const m_module;
};

// Feeds bytes as the TCP client's poll does.
void Feed(CRTSPClient& client, bool cut, const uint8_t* begin, const uint8_t* end) {
  auto give = [&client](const uint8_t* from, const uint8_t* to) {
    client.onData(kObjectId, kSocket, reinterpret_cast<const char*>(from), static_cast<int>(to - from));
  };
  if (!cut) {
    if (begin != end) give(begin, end);
    return;
  }
  const uint8_t* piece = begin;
  for (const uint8_t* p = begin; p != end; ++p) {
    if (*p != 0xff) continue;
    if (p != piece) give(piece, p);
    piece = p + 1;
  }
  if (piece != end) give(piece, end);
}

// The connection's own requests under CSeq 1 to 4, queued on the TCP client
// (never written: there is no socket), so that answers find transactions
// to close. The transactions opened.
int32_t OpenTransactions(CRTSPClient& client) {
  for (uint32_t cseq = 1; cseq <= 4; ++cseq) {
    auto* pdu = new CRTSPRequestPdu();
    pdu->AddRef();
    Check(BuildRtspOptions(cseq, pdu->GetRequest()) == kRtspBuildOk);
    client.SendPdu(0, pdu);
    pdu->Release();
  }
  return client.GetOpenTransactionCount();
}

struct World {
  fuzz::ModuleEnv* env;
  RtspModuleHarness* module;
  orb::DRef<orb::DMessageQueue> hold;

  static World& Get() {
    static World world = [] {
      auto* env = new fuzz::ModuleEnv(kTree);
      auto* module = new RtspModuleHarness(env);
      return World{env, module, orb::DRef<orb::DMessageQueue>(module)};
    }();
    return world;
  }
};

// Frames delivered to the live session are counted by its data callback.
int32_t g_delivered = 0;
void QOVRA_CALL CountDelivery(int32_t, int32_t, const char*, int32_t, const uint8_t* data, int32_t len, void*) {
  Check(len >= 0 && len <= CRTPPacket::kCapacity);
  Check(len == 0 || data != nullptr);
  ++g_delivered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& world = World::Get();
  world.module->Reset();
  Qovra::RtstMsg* setup = world.module->Expect(1, Qovra::kRtspSetup);
  world.module->Expect(2, Qovra::kRtspPlay);
  world.module->Expect(3, Qovra::kRtspPause);
  world.module->Expect(4, Qovra::kRtspTeardown);

  CheckingListener listener(world.module->Listener());
  const bool interleaved = (data[0] & 1) != 0;
  const bool cut = (data[0] & 2) != 0;
  if (!interleaved) {
    CRTSPClient client(&listener);
    const int32_t opened = OpenTransactions(client);
    Feed(client, cut, data + 1, data + size);
    // Answers only close transactions; nothing the server sends opens one.
    Check(client.GetOpenTransactionCount() <= opened);
  } else {
    // A live session that reorders, behind the interleaved RTP session.
    orb::DRef<Qovra::RealSession> live(new Qovra::RealSession(kSessionId));
    live->m_immediate = 0;
    live->m_dataCallback = &CountDelivery;
    g_delivered = 0;
    CRTPSessStdTcp rtp(kSessionId);
    rtp.SetListeners(live->GetUnit(), live->GetUnit());
    CRTSPStdClient client(&listener);
    client.BindRtpSession(&rtp);
    const int32_t opened = OpenTransactions(client);
    Feed(client, cut, data + 1, data + size);
    Check(client.GetOpenTransactionCount() <= opened);
    Check(live->GetQueuedCount() <= Qovra::RealSession::kReorderDepth);
    live->OnMediaClose(kSessionId);
    Check(live->GetQueuedCount() == 0);
  }
  // What a SETUP answer copied is bounded: the session id alone, within
  // its limit, and the Transport text within its header field.
  Check(setup->m_session.GetLength() <= kRtspSessionIdMax && setup->m_transport.GetLength() < 128);
  Check(std::memchr(setup->m_session.c_str(), ';', setup->m_session.GetLength()) == nullptr);
  return 0;
}
