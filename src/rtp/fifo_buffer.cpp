/*
 * Passes the bytes to the base Append and logs a failure.
 */
#include "rtp/fifo_buffer.h"

#include "base/d_logger.h"

int32_t CFIFOBuffer::AddData(const uint8_t* data, int32_t len) {
  // Read first, because an overflow in Append sets both to 0.
  const int32_t readPos = GetReadPos();
  const int32_t writePos = GetWritePos();
  if (Append(data, len) == 0) return 0;
  ORB_MEDIA_LOG_DEBUG("fifo buffer overflow, len %d, _readPos %d, _writePos %d", len, readPos, writePos);
  return -1;
}
