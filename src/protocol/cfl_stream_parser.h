// Cuts one connection's received bytes into protocol messages and reports
// them to the connection's listener. Used by one thread only (the worker
// of the module that owns the connection); it takes no lock.
//
// Completeness is judged from the framing (head and Content-Length), so a
// complete message that its class refuses is dropped and reported, never
// left to stall the stream; bytes that begin no message are skipped up to
// the next line. Bodies of 8192 bytes or more are gathered in a large
// buffer that grows to the largest Content-Length seen, at most 64 MiB.
// Whatever part of its buffers received bytes reached is wiped before the
// memory is freed.
#pragma once

#include <cstdint>
#include <memory>

#include "base/d_ref_obj.h"
#include "protocol/cfl_frame.h"
#include "protocol/cfl_message.h"
#include "protocol/i_cmd_listener.h"

class CFLStreamParser {
 public:
  static constexpr int32_t kStreamSize = 131072;
  static constexpr int32_t kInitialLargeCapacity = 2097152;

  // first and second are passed back as the first two arguments of every
  // listener call. The listener is not owned and must outlive the parser.
  CFLStreamParser(int32_t first, int32_t second, ICmdListener* listener);
  ~CFLStreamParser();
  CFLStreamParser(const CFLStreamParser&) = delete;
  CFLStreamParser& operator=(const CFLStreamParser&) = delete;

  // Feeds one received chunk, of any length. Returns 0.
  int InputData(const char* data, int32_t length);
  // Forgets everything buffered and pending; a broken stream works again.
  void Reset();
  bool IsBroken() const { return m_broken; }
  // Deliver messages with their head and correlation header decoded and the
  // body copied but not parsed by the class (for tools and measurement).
  void SetFramingOnly(bool framingOnly) { m_framingOnly = framingOnly; }
  // Bytes held in the stream buffer, not yet cut.
  int32_t BufferedLength() const { return m_streamLength; }
  // Bytes the framing has looked at since construction (for tests and
  // measurement): a small multiple of the heads' bytes, however they were
  // cut into chunks.
  int64_t ScannedBytes() const { return m_scanner.ExaminedBytes(); }

 private:
  // Chunks are buffered in pieces of at most this size, so a piece always
  // fits in the stream buffer.
  static constexpr int32_t kPieceSize = kStreamSize / 2;

  void AppendAndParse(const char* data, int32_t length);
  void ParseBuffered();
  // Starts gathering a large body of length bytes, of which available are
  // at body. False when the stream broke (no memory).
  bool StartLarge(CFLMessage* message, int32_t length, const char* body, int32_t available);
  void DeliverLarge();
  void Break();
  void Report(int32_t code);
  void WipeLarge();
  // Passes a refused message on, read framing only (text: length bytes).
  void ReportRefused(const char* text, int32_t length, const CFLFrame& frame);

  int32_t m_first;
  int32_t m_second;
  ICmdListener* m_listener;
  int32_t m_streamLength = 0;
  // What is known of the message at the front of the stream buffer, kept
  // while it waits for more bytes.
  CFLFrameScanner m_scanner;
  std::unique_ptr<char[]> m_large;
  int32_t m_largeCapacity = kInitialLargeCapacity;
  int32_t m_largeFilled = 0;
  // The bytes of either buffer that ever held received text: wiped when the
  // parser goes, since a peer's answer may carry a secret.
  int32_t m_streamUsed = 0;
  int32_t m_largeUsed = 0;
  orb::DRef<CFLMessage> m_pending;
  int32_t m_pendingLength = 0;  // its Content-Length
  // Body bytes of a refused large message still to be dropped.
  int32_t m_skipRemaining = 0;
  bool m_broken = false;
  bool m_framingOnly = false;
  char m_stream[kStreamSize + 1];
};
