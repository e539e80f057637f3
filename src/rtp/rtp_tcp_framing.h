// The private framing of RTP over TCP: each packet carries the X bit with an
// extension of profile 1 and one word, whose first 16 bits hold the packet's
// total length in little-endian order. No sockets here: this cuts bytes.
#pragma once

#include <cstdint>

enum class RtpTcpCut {
  kPacket,         // a whole packet of *length bytes (header *headerLength)
  kOversize,       // a whole packet longer than a packet area: step over it
  kNeedMore,       // wait for more bytes
  kProtocolError,  // no framing marks, or a length below the header: stop for good
};

struct RtpTcpFrame {
  int32_t length = 0;
  int32_t headerLength = 0;
};

// The least bytes before a frame is looked at.
constexpr int32_t kRtpTcpMinFrame = 20;

// Cuts the frame at the front of avail bytes. Never reads past them.
RtpTcpCut CutRtpTcpFrame(const uint8_t* data, int32_t avail, RtpTcpFrame* out);
