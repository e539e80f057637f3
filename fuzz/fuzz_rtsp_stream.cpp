// The RTSP connection's receive path on peer bytes: the text cutter alone
// (a plain connection) and with interleaved frames, the bytes handed over
// in two arrivals split where the first input byte says. Every message and
// frame handed over must lie inside what was received. The same bytes as
// a media URL and as a SETUP answer's Transport text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "protocol/http_common.h"
#include "rtsp/rtsp_buffer.h"
#include "rtsp/rtsp_media_url.h"
#include "rtsp/rtsp_pdu.h"
#include "rtsp/rtsp_stream_cutter.h"

namespace {

class CheckingSink : public IRtspStreamSink {
 public:
  void OnRtspMessage(HTTPCommon* message) override {
    if (message->m_bodyLength < 0 || message->m_bodyLength > HTTPCommon::kBodySize) __builtin_trap();
    // A CSeq is taken only as plain digits of at most ten places.
    uint32_t cseq = 0;
    if (ReadRtspCSeq(*message, &cseq)) {
      const size_t n = std::strlen(message->m_cseq);
      if (n == 0 || n > 10 || std::strspn(message->m_cseq, "0123456789") != n) __builtin_trap();
    }
  }
  void OnInterleavedFrame(int32_t channel, const uint8_t* data, int32_t len) override {
    if (channel < 0 || channel > 255 || len < 0 || len > 65535 || (len > 0 && data == nullptr)) __builtin_trap();
    m_bytes += static_cast<size_t>(len) + 4;
  }
  size_t m_bytes = 0;
};

void Cut(const uint8_t* data, size_t size, size_t split, bool interleaved) {
  CRTSPBuffer buffer;
  CheckingSink sink;
  const char* text = reinterpret_cast<const char*>(data);
  buffer.AddData(text, static_cast<int32_t>(split));
  // The connection stops reading once the stream is out of step.
  if (CutRtspStream(&buffer, interleaved, &sink) < 0) return;
  buffer.AddData(text + split, static_cast<int32_t>(size - split));
  CutRtspStream(&buffer, interleaved, &sink);
  if (sink.m_bytes > size) __builtin_trap();
}

// Every address read stays terminated within its field, and a port read is
// a port.
void ReadAddresses(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Qovra::MediaUrlAddrs addrs;
  Qovra::ParseMediaUrl(text.c_str(), &addrs);
  for (int32_t i = 0; i < Qovra::MediaUrlAddrs::kCount; ++i) {
    if (std::memchr(addrs.hosts[i], '\0', sizeof addrs.hosts[i]) == nullptr) __builtin_trap();
    if (addrs.ports[i] > 65535) __builtin_trap();
  }
  int32_t rtp = 0;
  int32_t rtcp = 0;
  char ssrc[32];
  if (Qovra::ParseServerPort(text.c_str(), &rtp, &rtcp, ssrc, sizeof ssrc) == 0) {
    if (rtp < 1 || rtp > 65535 || rtcp < 0 || rtcp > 65535) __builtin_trap();
    if (std::memchr(ssrc, '\0', sizeof ssrc) == nullptr) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  const size_t split = data[0] % size;
  Cut(data + 1, size - 1, split > size - 1 ? size - 1 : split, false);
  Cut(data + 1, size - 1, split > size - 1 ? size - 1 : split, true);
  ReadAddresses(data, size);
  return 0;
}
