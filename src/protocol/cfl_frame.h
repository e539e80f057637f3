// The framing of one protocol message at the front of a buffer, read from
// its head alone: where the head ends, how long the body is and which
// operation the correlation header names. The stream parser judges
// completeness from it, and the message factory chooses the class by it.
#pragma once

#include <cstdint>

#include "protocol/cfl_asynch_header.h"
#include "protocol/text_scan.h"

struct CFLFrame {
  enum Status {
    kNeedMore,     // no whole head yet
    kNotMessage,   // does not begin with "HTTP", "GET" or "POST" (after blanks)
    kBadLength,    // Content-Length is not plain digits, or too large
    kOk,
  };

  // The largest body a peer may announce: 64 MiB. Beyond it the stream is
  // taken as broken before anything is allocated for it.
  static constexpr int32_t kMaxContentLength = 64 * 1024 * 1024;

  int32_t headLength = 0;
  int32_t contentLength = 0;
  uint32_t operation = 0;  // 0: none, or a name no row has
  bool isResponse = false;
  // The head's lines, for the decoder of the same text, and the index of
  // the Content-Length line among them when the decoder would read it as
  // contentLength (-1: none).
  protocol::HeadLines lines;
  int32_t lengthLine = -1;
  // A line among them spelt "Content-Type:" as this library writes it (-1:
  // none).
  int32_t typeLine = -1;
  // The correlation line, when it is the only one and reads as the encoder
  // writes it: its index in lines (-1: none read) and what it holds, so the
  // decoder need not read it again.
  int32_t correlationLine = -1;
  CFLAsynchHeader correlation;

  // Scans the text (length bytes; no NUL needed). A Content-Length above
  // maxContentLength gives kBadLength. *out is only meaningful for kOk.
  static Status Scan(const char* text, int32_t length, int32_t maxContentLength, CFLFrame* out);
  // True when a line starting at text can begin a message ("HTTP", "GET",
  // "POST", after any blanks or TABs), or could once more bytes arrive.
  static bool CanStartMessage(const char* text, int32_t length);
};
