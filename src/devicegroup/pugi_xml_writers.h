// Writers for pugixml's print and save: one that collects the text in a
// string it owns, and one that fills a caller's buffer without overrunning it.
#pragma once

#include <cstddef>
#include <string>

#include <pugixml.hpp>

namespace pugi {

// Collects everything printed; the caller takes the text afterwards.
class xml_string_writer : public xml_writer {
 public:
  xml_string_writer() = default;

  void write(const void* data, size_t size) override;

  const std::string& text() const { return m_text; }
  std::string take() { return std::move(m_text); }

 private:
  std::string m_text;
};

// Copies into buffer while room for a terminating NUL remains, and counts
// every byte offered: written >= capacity after printing means the text did
// not fit. A capacity of 0 receives no byte. The caller places the NUL
// (PutTerminator does it at min(written, capacity - 1)).
class xml_memory_writer : public xml_writer {
 public:
  xml_memory_writer(char* buffer, size_t capacity) : buffer(buffer), capacity(capacity) {}

  void write(const void* data, size_t size) override;

  // NUL after the copied text; nothing for a capacity of 0.
  void PutTerminator();

  char* buffer;
  size_t capacity;
  size_t written = 0;
};

}  // namespace pugi
