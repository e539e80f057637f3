// The RTSP requests this client sends, built from what a media road asks
// for: the URI with its token, the CSeq and Session, and by operation the
// Transport of a SETUP or the Speed and Range of a PLAY. The codec writes
// the head in its fixed order: Content-Length, CSeq, Range, Session,
// Transport, Speed. Nothing here is cut to fit: a value longer than its
// header field refuses the request.
#pragma once

#include <cstdint>

class HTTPRequest;

// The operations of a media road's request (RtstMsg).
enum RtspFormOperation : int32_t {
  kRtspFormSetup = 3,
  kRtspFormPlay = 4,
  kRtspFormPause = 5,
  kRtspFormTeardown = 6,
  kRtspFormPlayFromOffset = 7,
  kRtspFormPlayRange = 8,
};

// RTP transports of a session.
enum RtpTransport : int32_t {
  kRtpOverUdp = 0,
  kRtpOverTcpFramed = 1,
  kRtpInterleaved = 2,
};

struct RtspRequestForm {
  int32_t operation = 0;
  int32_t mediaType = 1;         // 1 live, 2 playback, 3 talk
  const char* url = "";          // up to four alternatives split by '|'
  uint32_t candidate = 0;        // the alternative to use (the server index)
  uint32_t token = 0;
  const char* session = "";      // its id alone is sent; empty: no Session header
  uint32_t cseq = 0;
  int32_t transport = kRtpOverUdp;
  int32_t clientRtpPort = 0;
  bool destination = false;
  const char* destinationHost = "";
  uint16_t destinationPort = 0;
  int32_t speedMode = 1;         // 1: the speed as "%.3f"; else "full"
  float speed = 1.0f;
  int32_t rangeMode = 0;         // not 0: no Range on a playback PLAY
  int64_t start = 0;             // seconds since 1970, or a byte offset (operation 7)
  int64_t end = 0;
};

enum RtspBuildResult : int32_t {
  kRtspBuildOk = 0,
  kRtspBuildUnknownOperation = -1,
  kRtspBuildTooLong = -2,  // a value would not fit its header field
};

// Fills out (reset first) with the request for form.
int32_t BuildRtspRequest(const RtspRequestForm& form, HTTPRequest* out);
// The keep-alive: "OPTIONS *" with only a CSeq.
int32_t BuildRtspOptions(uint32_t cseq, HTTPRequest* out);
// Writes t (seconds since 1970) as local "YYYYMMDDThhmmssZ"; the empty text
// for a time before 1970. Returns the length.
int32_t FormatRtspClock(int64_t t, char* out, int32_t size);
