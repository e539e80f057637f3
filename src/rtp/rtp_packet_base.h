// The base of the pooled RTP and RTCP packets: a counted object over a fixed
// byte area, read and written one typed big-endian field at a time.
#pragma once

#include <cstdint>

#include "axapi/ax_i_add_ref_able.h"
#include "rtp/rtp_byte_io.h"

class CRTPPacketBase : public AX_IAddRefAble {
 public:
  uint8_t* Bytes() { return m_bytes; }
  const uint8_t* Bytes() const { return m_bytes; }
  int32_t Capacity() const { return m_capacity; }

  // The field at offset; offset + sizeof(T) lies inside the area.
  template <typename T>
  T Get(int32_t offset) const {
    return RtpByteReader<T>::Read(m_bytes + offset);
  }
  template <typename T>
  void Set(int32_t offset, T value) {
    RtpByteWriter<T>::Write(m_bytes + offset, value);
  }

 protected:
  CRTPPacketBase(uint8_t* bytes, int32_t capacity) : m_bytes(bytes), m_capacity(capacity) {}
  ~CRTPPacketBase() override = default;

  // The count after a release; logs a count below 0 (a release too many).
  int DecrementAndCheck();

 private:
  uint8_t* const m_bytes;
  const int32_t m_capacity;
};
