// A growable text in which XmlStream composes its error texts and the
// decimal texts of numbers. The text is always NUL-terminated within the
// capacity.
#pragma once

#include <cstdint>
#include <memory>

#include "base/d_str.h"

class XmlTextBuffer {
 public:
  static constexpr int32_t kInitialCapacity = 1024;
  static constexpr int32_t kGrowthStep = 1024;

  XmlTextBuffer();

  // When fewer than n+1 bytes are free, grows by the step (or by step + n
  // when n is not below the step).
  void Reserve(int32_t n);
  // Appends the text ("NULL" for a null one).
  XmlTextBuffer& Append(const char* text);
  XmlTextBuffer& AppendInt(int32_t value);
  XmlTextBuffer& AppendUInt(uint32_t value);
  XmlTextBuffer& AppendInt64(int64_t value);
  orb::DStr ToString() const;
  // Frees the text; capacity and length become 0.
  void Clear();

  const char* Data() const { return m_data ? m_data.get() : ""; }
  int32_t Length() const { return m_length; }
  int32_t Capacity() const { return m_capacity; }

 private:
  XmlTextBuffer& AppendNumber(const char* format, long long value, int32_t room);

  std::unique_ptr<char[]> m_data;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
  int32_t m_step = kGrowthStep;
};
