// A fixed byte area read from the front and appended at the back, with a NUL
// kept behind the last byte (so at most size - 1 bytes are held). The unread
// bytes move to the front only when an append would not fit; when even that
// is not enough, everything held is discarded. The RTP stream FIFO and the
// RTSP receive buffer are this with their own size and warning.
#pragma once

#include <cstdint>
#include <memory>

#include "axapi/ax_mutex.h"

class CompactingBuffer {
 public:
  explicit CompactingBuffer(int32_t size);
  CompactingBuffer(const CompactingBuffer&) = delete;
  CompactingBuffer& operator=(const CompactingBuffer&) = delete;

  // 0; -1 when the bytes do not fit even after compaction (the buffer is
  // then empty) or for a negative length.
  int32_t Append(const void* data, int32_t len);
  // The unread bytes; valid until the next append.
  const uint8_t* ReadPtr() const { return m_data.get() + m_readPos; }
  int32_t Unread() const { return m_writePos - m_readPos; }
  // Steps over n unread bytes (cut to what is unread).
  void Consume(int32_t n);
  void Clear();
  int32_t GetReadPos() const { return m_readPos; }
  int32_t GetWritePos() const { return m_writePos; }

 private:
  const int32_t m_size;
  std::unique_ptr<uint8_t[]> m_data;
  int32_t m_readPos = 0;
  int32_t m_writePos = 0;
  AX_Mutex m_lock;  // guards the positions
};
