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

// CFLFrame::Scan for the message at the front of a text that grows between
// calls (a stream buffer): each call goes on where the last one stopped, and
// a head once framed is kept, so a peer that sends its bytes one at a time
// costs one pass over the message instead of one pass per byte. Clear()
// whenever the bytes at the front move or are taken away.
class CFLFrameScanner {
 public:
  // As CFLFrame::Scan, for the text the last call saw with what arrived
  // since after it. Frame() is only meaningful for kOk.
  CFLFrame::Status Scan(const char* text, int32_t length, int32_t maxContentLength);
  const CFLFrame& Frame() const { return m_frame; }
  // Forgets what the scans learnt; the next one starts afresh.
  void Clear();
  // Bytes the scans have looked at since construction (for tests and
  // measurement): what a resumed scan reads anew, and each head framed.
  int64_t ExaminedBytes() const { return m_examined; }

 private:
  CFLFrame m_frame;
  int32_t m_length = 0;      // of the text the last scan saw
  int32_t m_blanks = 0;      // blanks known to lead the text
  bool m_started = false;    // a start line of a message follows them
  int32_t m_searched = 0;    // bytes known to hold no blank line
  int32_t m_partial = 0;     // of them, the last ones that may begin one
  bool m_framed = false;     // m_frame holds the head's kOk
  int64_t m_examined = 0;
};
