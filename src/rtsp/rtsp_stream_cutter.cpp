#include "rtsp/rtsp_stream_cutter.h"

#include <cstring>
#include <string_view>

#include "protocol/http_common.h"
#include "protocol/text_scan.h"
#include "rtp/rtp_byte_io.h"
#include "rtsp/rtsp_buffer.h"

namespace {

// Whether bytes that CreatePDU did not make a message of can never become
// one, however many more arrive: a first line that is whole and starts no
// message, a head that is whole and malformed (a Content-Length that is
// not plain digits), or a body too long for the buffer ever to hold. Left
// waiting, such bytes would hold back every later answer and frame.
bool CannotBecomeMessage(const char* text, int32_t avail, int32_t used) {
  if (used == HTTPCommon::kDecodeBadStartLine) return true;
  if (used == 0) return std::memchr(text, '\n', static_cast<size_t>(avail)) != nullptr;
  if (used < 0) return false;  // the head is not whole yet
  const std::string_view all(text, static_cast<size_t>(avail));
  const size_t blank = protocol::FindBlankLine(all);
  if (blank == std::string_view::npos) return false;
  const int64_t head = static_cast<int64_t>(blank) + 4;
  int32_t contentLength = 0;
  if (!HTTPCommon::ScanHeaders(all.substr(0, static_cast<size_t>(head)), &contentLength, nullptr, nullptr)) return true;
  return head + contentLength > CRTSPBuffer::kSize - 1;
}

}  // namespace

RtspCut CutInterleavedFrame(const uint8_t* data, int32_t avail, int32_t* channel, int32_t* len) {
  if (avail < 1) return RtspCut::kNeedMore;
  if (data[0] != kRtspInterleaveMagic) return RtspCut::kNotFrame;
  if (avail < kRtspInterleavePrefix) return RtspCut::kNeedMore;
  const int32_t length = RtpByteReader<uint16_t>::Read(data + 2);
  if (avail < kRtspInterleavePrefix + length) return RtspCut::kNeedMore;
  *channel = data[1];
  *len = length;
  return RtspCut::kFrame;
}

int32_t MissingFrameBytes(const uint8_t* data, int32_t avail) {
  if (avail < 1 || data[0] != kRtspInterleaveMagic) return 0;
  if (avail < kRtspInterleavePrefix) return kRtspInterleavePrefix - avail;
  const int32_t missing = kRtspInterleavePrefix + RtpByteReader<uint16_t>::Read(data + 2) - avail;
  return missing > 0 ? missing : 0;
}

int32_t CutLeadingFrames(const uint8_t* data, int32_t avail, IRtspStreamSink* sink) {
  int32_t used = 0;
  int32_t channel = 0;
  int32_t len = 0;
  while (CutInterleavedFrame(data + used, avail - used, &channel, &len) == RtspCut::kFrame) {
    sink->OnInterleavedFrame(channel, data + used + kRtspInterleavePrefix, len);
    used += kRtspInterleavePrefix + len;
  }
  return used;
}

int32_t CutRtspStream(CRTSPBuffer* buffer, bool interleaved, IRtspStreamSink* sink) {
  while (buffer->Unread() > 0) {
    const uint8_t* front = buffer->ReadPtr();
    const int32_t avail = buffer->Unread();
    if (interleaved) {
      int32_t channel = 0;
      int32_t len = 0;
      const RtspCut cut = CutInterleavedFrame(front, avail, &channel, &len);
      if (cut == RtspCut::kNeedMore) return 0;
      if (cut == RtspCut::kFrame) {
        sink->OnInterleavedFrame(channel, front + kRtspInterleavePrefix, len);
        buffer->Consume(kRtspInterleavePrefix + len);
        continue;
      }
    }
    // Line breaks between messages carry nothing.
    if (front[0] == '\r' || front[0] == '\n') {
      buffer->Consume(1);
      continue;
    }
    int32_t used = 0;
    HTTPCommon* message = HTTPCommon::CreatePDU(buffer->ReadText(), avail, &used);
    if (message == nullptr) return CannotBecomeMessage(buffer->ReadText(), avail, used) ? -1 : 0;
    message->AddRef();
    if (used <= 0) {
      message->Release();
      return 0;
    }
    buffer->Consume(used);
    if (message->m_kind != HTTPCommon::kKindRequest && message->m_kind != HTTPCommon::kKindResponse) {
      message->Release();
      return -1;
    }
    sink->OnRtspMessage(message);
    message->Release();
  }
  return 0;
}
