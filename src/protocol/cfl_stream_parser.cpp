/*
 * Turns received bytes into listener calls. InputData sends incoming bytes one of three ways: into
 * the large buffer while a big body is pending, nowhere while a refused big body is skipped,
 * otherwise into the stream buffer, where ParseBuffered cuts messages off the front. A big body
 * passes from ParseBuffered through StartLarge to DeliverLarge, which ends the pending state.
 * After Break, input is ignored until Reset.
 */
#include "protocol/cfl_stream_parser.h"

#include <cstring>
#include <new>

#include "base/d_wipe.h"

#include "protocol/cfl_frame.h"
#include "protocol/cfl_message_factory.h"

CFLStreamParser::CFLStreamParser(int32_t first, int32_t second, ICmdListener* listener)
    : m_first(first), m_second(second), m_listener(listener) {
  m_stream[0] = '\0';
}

CFLStreamParser::~CFLStreamParser() {
  orb::DWipe(m_stream, static_cast<size_t>(m_streamUsed));
  orb::DProbeRelease(m_stream, sizeof m_stream);
  WipeLarge();
}

// Releases nothing. It needs m_largeCapacity to describe the current allocation, so StartLarge
// calls it before changing that value.
void CFLStreamParser::WipeLarge() {
  if (!m_large) return;
  orb::DWipe(m_large.get(), static_cast<size_t>(m_largeUsed));
  orb::DProbeRelease(m_large.get(), static_cast<size_t>(m_largeCapacity) + 1);
  m_largeUsed = 0;
}

// The used marks stay as they are: bytes from before the reset are still in the buffers, and the
// final wipe has to cover them. The large buffer is kept for reuse.
void CFLStreamParser::Reset() {
  m_streamLength = 0;
  m_scanner.Clear();
  m_stream[0] = '\0';
  m_largeFilled = 0;
  m_pending.Release();
  m_skipRemaining = 0;
  m_broken = false;
}

void CFLStreamParser::Report(int32_t code) {
  if (m_listener != nullptr) m_listener->onError(m_first, m_second, code);
}

void CFLStreamParser::ReportRefused(const char* text, int32_t length, const CFLFrame& frame) {
  if (m_listener == nullptr || m_framingOnly) return;
  // A head that does not even frame cleanly names nothing worth trusting.
  orb::DRef<CFLMessage> framing(CFLMessageFactory::Build(text, length, frame, nullptr, true));
  if (framing) m_listener->OnRefusedPdu(m_first, m_second, framing.Get());
}

void CFLStreamParser::Break() {
  m_broken = true;
  m_streamLength = 0;
  m_scanner.Clear();
  m_largeFilled = 0;
  m_pending.Release();
  m_skipRemaining = 0;
  Report(ICmdListener::kErrorStreamBroken);
}

int CFLStreamParser::InputData(const char* data, int32_t length) {
  if (data == nullptr) return 0;
  while (length > 0 && !m_broken) {
    int32_t n;
    if (m_pending) {
      // Takes at most the rest of the body. With 10000 bytes expected and 6000 there, a 5000-byte
      // chunk gives 4000 here; the other 1000 take the next turn of the loop as stream text.
      n = m_pendingLength - m_largeFilled;
      if (n > length) n = length;
      std::memcpy(m_large.get() + m_largeFilled, data, static_cast<size_t>(n));
      m_largeFilled += n;
      if (m_largeFilled + 1 > m_largeUsed) m_largeUsed = m_largeFilled + 1;
      if (m_largeFilled == m_pendingLength) DeliverLarge();
    } else if (m_skipRemaining > 0) {
      n = m_skipRemaining < length ? m_skipRemaining : length;
      m_skipRemaining -= n;
    } else {
      n = length < kPieceSize ? length : kPieceSize;
      AppendAndParse(data, n);
    }
    data += n;
    length -= n;
  }
  return 0;
}

void CFLStreamParser::AppendAndParse(const char* data, int32_t length) {
  // The older text gives way, not the new piece. With 70000 bytes held, a piece of 65536 makes
  // 135536, above 131072, so the held bytes are dropped and the piece starts the buffer.
  if (m_streamLength + length >= kStreamSize) {
    Report(ICmdListener::kErrorOverflow);
    m_streamLength = 0;
    m_scanner.Clear();
  }
  std::memcpy(m_stream + m_streamLength, data, static_cast<size_t>(length));
  m_streamLength += length;
  m_stream[m_streamLength] = '\0';
  if (m_streamLength + 1 > m_streamUsed) m_streamUsed = m_streamLength + 1;
  ParseBuffered();
}

void CFLStreamParser::ParseBuffered() {
  int32_t pos = 0;
  bool delivered = false;
  // The scanner holds what it learnt of the text at the front in the calls
  // before; any other text is scanned afresh. A cut always moves pos on, so
  // an unchanged pos names the same text.
  int32_t scanned = 0;
  while (pos < m_streamLength && !m_broken && !m_pending && m_skipRemaining == 0) {
    // Line breaks between messages carry nothing.
    while (pos < m_streamLength && (m_stream[pos] == '\r' || m_stream[pos] == '\n')) ++pos;
    if (pos == m_streamLength) break;
    if (pos != scanned) {
      m_scanner.Clear();
      scanned = pos;
    }
    const char* text = m_stream + pos;
    const int32_t available = m_streamLength - pos;
    const CFLFrame::Status status = m_scanner.Scan(text, available, CFLFrame::kMaxContentLength);
    const CFLFrame& frame = m_scanner.Frame();
    // Without a usable length the end of this message, and so the start of the next, cannot be
    // found.
    if (status == CFLFrame::kBadLength) {
      Break();
      return;
    }
    if (status == CFLFrame::kNotMessage) {
      // Skip to the next line, where a message may begin.
      const void* newline = std::memchr(text, '\n', static_cast<size_t>(available));
      pos += newline != nullptr ? static_cast<int32_t>(static_cast<const char*>(newline) - text) + 1 : available;
      Report(ICmdListener::kErrorNoMessage);
      continue;
    }
    const int32_t bodyAvailable = available - frame.headLength;
    // An incomplete small message stays buffered until more bytes arrive. The code reported tells
    // whether this call had delivered a message before it.
    if (status == CFLFrame::kNeedMore ||
        (frame.contentLength < HTTPCommon::kLargeBodyThreshold && bodyAvailable < frame.contentLength)) {
      Report(delivered ? ICmdListener::kErrorMoreAfterMessage : ICmdListener::kErrorNoMessage);
      break;
    }
    int32_t used = 0;
    if (frame.contentLength < HTTPCommon::kLargeBodyThreshold) {
      const int32_t total = frame.headLength + frame.contentLength;
      orb::DRef<CFLMessage> message(CFLMessageFactory::Build(text, total, frame, &used, m_framingOnly));
      // Moves on before the result is checked, so a refused message is dropped just as a delivered
      // one is.
      pos += total;
      if (!message) {
        ReportRefused(text, total, frame);
        Report(ICmdListener::kErrorNoMessage);
        continue;
      }
      if (m_listener != nullptr) m_listener->OnPdu(m_first, m_second, message.Get());
      delivered = true;
      continue;
    }
    // taken is the part of the body already in the stream buffer; first is the part the message
    // object gets, at most kBodySize. The large buffer carries the body whole.
    const int32_t taken = bodyAvailable < frame.contentLength ? bodyAvailable : frame.contentLength;
    const int32_t first = taken < HTTPCommon::kBodySize ? taken : HTTPCommon::kBodySize;
    orb::DRef<CFLMessage> message(
        CFLMessageFactory::Build(text, frame.headLength + first, frame, &used, m_framingOnly));
    pos += frame.headLength + taken;
    if (!message) {
      ReportRefused(text, frame.headLength + first, frame);
      // With a Content-Length of 100000 and 30000 bytes taken, InputData drops the next 70000.
      m_skipRemaining = frame.contentLength - taken;
      Report(ICmdListener::kErrorNoMessage);
      continue;
    }
    if (!StartLarge(message.Get(), frame.contentLength, text + frame.headLength, taken)) return;
    if (!m_pending) delivered = true;
  }
  if (m_broken) return;
  // What the scanner knows is of the text at the front only while it stays
  // there.
  if (pos > 0) m_scanner.Clear();
  const int32_t rest = m_streamLength - pos;
  if (rest > 0 && pos > 0) std::memmove(m_stream, m_stream + pos, static_cast<size_t>(rest));
  m_streamLength = rest;
  m_stream[m_streamLength] = '\0';
}

bool CFLStreamParser::StartLarge(CFLMessage* message, int32_t length, const char* body, int32_t available) {
  // The capacity is set to 2 MiB before a buffer exists, so a first body of 10000 bytes allocates
  // 2 MiB and later bodies up to that size reuse it. A larger one replaces the buffer, wiped
  // first.
  if (m_largeCapacity < length) {
    WipeLarge();
    m_large.reset();
    m_largeCapacity = length;
  }
  if (!m_large) {
    m_large.reset(new (std::nothrow) char[static_cast<size_t>(m_largeCapacity) + 1]);
    if (!m_large) {
      Break();
      return false;
    }
  }
  std::memcpy(m_large.get(), body, static_cast<size_t>(available));
  m_largeFilled = available;
  if (m_largeFilled + 1 > m_largeUsed) m_largeUsed = m_largeFilled + 1;
  m_pending = orb::DRef<CFLMessage>(message);
  m_pendingLength = length;
  if (m_largeFilled == length) DeliverLarge();
  return true;
}

void CFLStreamParser::DeliverLarge() {
  // The pending state is cleared before the listener runs. The listener gets the parser's own
  // buffer, which the next large body overwrites, so it must copy what it wants to keep.
  orb::DRef<CFLMessage> message = std::move(m_pending);
  const int32_t length = m_pendingLength;
  m_large[static_cast<size_t>(length)] = '\0';
  m_largeFilled = 0;
  m_pendingLength = 0;
  if (m_listener != nullptr) m_listener->OnLargePdu(m_first, m_second, message.Get(), m_large.get(), length);
}
