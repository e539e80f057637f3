// The RTSP connection's receive path on peer bytes: the text cutter alone
// (a plain connection) and with interleaved frames, the bytes handed over
// in two arrivals split where the first input byte says. Every message and
// frame handed over must lie inside what was received. Where the media-URL
// readers sit beside the cutter, the same bytes are read as a media URL, and
// every message's Transport header as a SETUP answer's: hosts end inside
// their field and every port taken is a port.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "protocol/http_common.h"
#include "rtsp/rtsp_buffer.h"
#include "rtsp/rtsp_pdu.h"
#include "rtsp/rtsp_stream_cutter.h"
#if __has_include("rtsp/rtsp_media_url.h")
#include "rtsp/rtsp_media_url.h"
#define QOVRA_FUZZ_MEDIA_URL 1
// The readers are found whether the header puts them in Qovra or not.
namespace Qovra {}
using namespace Qovra;
#endif

namespace {

#ifdef QOVRA_FUZZ_MEDIA_URL
constexpr int32_t kMaxPort = 65535;

void CheckHost(const char (&host)[MediaUrlAddrs::kHostSize]) {
  if (std::memchr(host, '\0', sizeof host) == nullptr) __builtin_trap();
}

// A URL of up to four "|" alternatives, and each alternative alone.
void ReadMediaUrl(const std::string& text) {
  MediaUrlAddrs addrs;
  ParseMediaUrl(text.c_str(), &addrs);
  for (int32_t i = 0; i < MediaUrlAddrs::kCount; ++i) {
    CheckHost(addrs.hosts[i]);
    if (addrs.ports[i] > static_cast<uint32_t>(kMaxPort)) __builtin_trap();
  }
  char host[MediaUrlAddrs::kHostSize] = {};
  uint32_t port = 0;
  const int32_t form = ParseMediaAddress(text.c_str(), host, &port);
  CheckHost(host);
  if (form >= 0 && (host[0] == '\0' || port < 1 || port > static_cast<uint32_t>(kMaxPort))) __builtin_trap();
}

void ReadTransport(const char* transport) {
  int32_t rtpPort = 0;
  int32_t rtcpPort = 0;
  char ssrc[32];
  std::memset(ssrc, 'x', sizeof ssrc);
  if (ParseServerPort(transport, &rtpPort, &rtcpPort, ssrc, static_cast<int32_t>(sizeof ssrc)) == 0) {
    if (rtpPort < 1 || rtpPort > kMaxPort || rtcpPort < 0 || rtcpPort > kMaxPort) __builtin_trap();
    if (std::memchr(ssrc, '\0', sizeof ssrc) == nullptr) __builtin_trap();
  }
}
#endif

class CheckingSink : public IRtspStreamSink {
 public:
  void OnRtspMessage(HTTPCommon* message) override {
    if (message->m_bodyLength < 0 || message->m_bodyLength > HTTPCommon::kBodySize) __builtin_trap();
#ifdef QOVRA_FUZZ_MEDIA_URL
    ReadTransport(message->m_transport);
#endif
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  const size_t split = data[0] % size;
  Cut(data + 1, size - 1, split > size - 1 ? size - 1 : split, false);
  Cut(data + 1, size - 1, split > size - 1 ? size - 1 : split, true);
#ifdef QOVRA_FUZZ_MEDIA_URL
  // A URL comes as a text field of an answer: up to its first NUL.
  ReadMediaUrl(std::string(reinterpret_cast<const char*>(data + 1), size - 1).c_str());
#endif
  return 0;
}
