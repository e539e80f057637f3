#include "rtsp/rtsp_stream_cutter.h"

#include "protocol/http_common.h"
#include "rtp/rtp_byte_io.h"
#include "rtsp/rtsp_buffer.h"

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
    int32_t used = 0;
    HTTPCommon* message = HTTPCommon::CreatePDU(buffer->ReadText(), avail, &used);
    if (message == nullptr) return 0;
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
