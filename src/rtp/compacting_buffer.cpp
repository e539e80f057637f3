/*
 * Holds the unread bytes between a read and a write position: Consume moves only the first, and
 * Append wins the space back when the end runs short.
 */
#include "rtp/compacting_buffer.h"

#include <cstring>

CompactingBuffer::CompactingBuffer(int32_t size) : m_size(size), m_data(new uint8_t[size]()) {}

int32_t CompactingBuffer::Append(const void* data, int32_t len) {
  AX_Guard<AX_Mutex> lock(m_lock);
  if (len < 0 || (data == nullptr && len > 0)) return -1;
  const int32_t maxHeld = m_size - 1;
  // With size 10, read 5, write 8 and len 4, 12 exceeds 9; the 3 unread bytes move to the front
  // and the append ends at 7.
  if (m_writePos + len > maxHeld && m_readPos > 0) {
    const int32_t unread = m_writePos - m_readPos;
    // The two ranges may overlap, which memcpy forbids.
    std::memmove(m_data.get(), m_data.get() + m_readPos, static_cast<size_t>(unread));
    m_readPos = 0;
    m_writePos = unread;
  }
  if (m_writePos + len > maxHeld) {
    m_readPos = 0;
    m_writePos = 0;
    m_data[0] = 0;
    return -1;
  }
  if (len > 0) std::memcpy(m_data.get() + m_writePos, data, static_cast<size_t>(len));
  m_writePos += len;
  m_data[m_writePos] = 0;
  return 0;
}

void CompactingBuffer::Consume(int32_t n) {
  AX_Guard<AX_Mutex> lock(m_lock);
  const int32_t unread = m_writePos - m_readPos;
  m_readPos += n < 0 ? 0 : (n > unread ? unread : n);
}

void CompactingBuffer::Clear() {
  AX_Guard<AX_Mutex> lock(m_lock);
  m_readPos = 0;
  m_writePos = 0;
  m_data[0] = 0;
}
