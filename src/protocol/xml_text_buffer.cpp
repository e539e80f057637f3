/*
 * Builds a text in one heap block: an append first calls Reserve, then writes at m_length and
 * moves it on. Reserve may replace the block, so a pointer from Data lasts only until the next
 * append. After Clear the next append allocates again.
 */
#include "protocol/xml_text_buffer.h"

#include <cstdio>
#include <cstring>

namespace {
// Free bytes a number needs before it is printed.
constexpr int32_t kIntRoom = 20;
constexpr int32_t kInt64Room = 30;
}  // namespace

XmlTextBuffer::XmlTextBuffer() { Reserve(0); }

void XmlTextBuffer::Reserve(int32_t n) {
  if (n < 0) n = 0;
  if (m_data && m_capacity - m_length >= n + 1) return;
  // At length 1000 of 1024, n = 50 adds 1024 bytes and n = 2000 adds 3024; once n reaches the
  // step, the step alone could be too small.
  const int32_t grow = m_data ? (m_step > n ? m_step : m_step + n) : (n < kInitialCapacity ? kInitialCapacity : n + 1);
  std::unique_ptr<char[]> data = std::make_unique<char[]>(static_cast<size_t>(m_capacity + grow));
  // Leaves out the NUL, since make_unique has zeroed the new block.
  if (m_data) std::memcpy(data.get(), m_data.get(), static_cast<size_t>(m_length));
  m_data = std::move(data);
  m_capacity += grow;
}

XmlTextBuffer& XmlTextBuffer::Append(const char* text) {
  if (text == nullptr) text = "NULL";
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  // text must not lie in this buffer, whose old block may be freed here.
  Reserve(length + 1);
  std::memcpy(m_data.get() + m_length, text, static_cast<size_t>(length));
  m_length += length;
  m_data[static_cast<size_t>(m_length)] = '\0';
  return *this;
}

XmlTextBuffer& XmlTextBuffer::AppendNumber(const char* format, long long value, int32_t room) {
  Reserve(room);
  const int n = std::snprintf(m_data.get() + m_length, static_cast<size_t>(m_capacity - m_length), format, value);
  if (n > 0) m_length += n;
  return *this;
}

XmlTextBuffer& XmlTextBuffer::AppendInt(int32_t value) { return AppendNumber("%lld", value, kIntRoom); }

// Widened to long long, so 4294967295 prints as such and not as -1.
XmlTextBuffer& XmlTextBuffer::AppendUInt(uint32_t value) { return AppendNumber("%lld", value, kIntRoom); }

XmlTextBuffer& XmlTextBuffer::AppendInt64(int64_t value) { return AppendNumber("%lld", value, kInt64Room); }

orb::DStr XmlTextBuffer::ToString() const { return orb::DStr(Data()); }

void XmlTextBuffer::Clear() {
  m_data.reset();
  m_capacity = 0;
  m_length = 0;
}
