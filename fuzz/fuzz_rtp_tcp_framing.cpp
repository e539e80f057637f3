// The private TCP framing of RTP on peer bytes, through a TCP-framed RTP
// session: arrivals split where the first input byte says; a packet handed
// over must be a whole one, and parsing must end (a length of 0 included).
#include <cstddef>
#include <cstdint>

#include "rtp/rtp_packet.h"
#include "rtp/rtp_session.h"
#include "rtp/rtp_tcp_framing.h"

namespace {

class CheckingListener : public IRTPListener {
 public:
  int OnRTPPacket(int, int, CRTPPacket* packet) override {
    int32_t len = 0;
    packet->GetPayload(&len);
    if (len < 0 || packet->HeaderLength() + len > CRTPPacket::kCapacity) __builtin_trap();
    return 0;
  }
  int OnPeerAddress(int, int, const char*, int) override { return 0; }
  int OnRTPClose(int, int) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 300000) return 0;
  RtpTcpFrame frame;
  const RtpTcpCut cut = CutRtpTcpFrame(data + 1, static_cast<int32_t>(size - 1), &frame);
  if ((cut == RtpTcpCut::kPacket || cut == RtpTcpCut::kOversize) &&
      (frame.length < frame.headerLength || frame.length > static_cast<int32_t>(size - 1))) {
    __builtin_trap();
  }
  CheckingListener listener;
  CRTPSession session(1, 1);
  session.SetListeners(&listener, nullptr);
  const size_t split = 1 + data[0] * (size - 1) / 256;
  const char* bytes = reinterpret_cast<const char*>(data);
  session.onData(CRTPSession::kRtpClientId, 3, bytes + 1, static_cast<int>(split - 1));
  session.onData(CRTPSession::kRtpClientId, 3, bytes + split, static_cast<int>(size - split));
  return 0;
}
