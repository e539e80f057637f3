// Cuts an RTSP connection's received bytes into text messages and, on a
// connection that carries RTP, '$'-framed binary frames ('$', channel,
// 16-bit big-endian length, then the frame). Cutting goes on until neither
// a frame nor a message can be cut, so a frame behind an answer in the same
// read is delivered at once. No sockets here.
#pragma once

#include <cstdint>

class CRTSPBuffer;
class HTTPCommon;

class IRtspStreamSink {
 public:
  virtual ~IRtspStreamSink() = default;
  // A decoded request or response, valid for the call.
  virtual void OnRtspMessage(HTTPCommon* message) = 0;
  // An interleaved frame's bytes, valid for the call.
  virtual void OnInterleavedFrame(int32_t channel, const uint8_t* data, int32_t len) = 0;
};

constexpr uint8_t kRtspInterleaveMagic = 0x24;  // '$'
constexpr int32_t kRtspInterleavePrefix = 4;

enum class RtspCut {
  kFrame,     // *channel and *len; the frame takes 4 + *len bytes
  kNeedMore,
  kNotFrame,  // the bytes do not begin with '$'
};

// The interleaved frame at the front of avail bytes.
RtspCut CutInterleavedFrame(const uint8_t* data, int32_t avail, int32_t* channel, int32_t* len);

// The bytes still missing from the frame that avail bytes begin (at least
// its 4-byte prefix first); 0 when they hold it whole or begin no frame.
int32_t MissingFrameBytes(const uint8_t* data, int32_t avail);

// Hands to sink the whole frames at the front of avail bytes, straight from
// them; stops at the first that is not whole or not a frame. The bytes used.
int32_t CutLeadingFrames(const uint8_t* data, int32_t avail, IRtspStreamSink* sink);

// Cuts and hands to sink what buffer holds; frames only when interleaved.
// Line breaks between messages are stepped over. 0 once nothing more can be
// cut (the rest waits for more bytes); -1 when the bytes at the front can
// never become a message (a whole line that starts none, a malformed head, a
// body longer than the buffer) or a decoded message is neither a request nor
// a response: the stream is out of step and cutting stops.
int32_t CutRtspStream(CRTSPBuffer* buffer, bool interleaved, IRtspStreamSink* sink);
