/*
 * Receives pugixml's output chunk by chunk, appending it to a string or to a bounded buffer.
 */
#include "devicegroup/pugi_xml_writers.h"

#include <algorithm>
#include <cstring>

namespace pugi {

void xml_string_writer::write(const void* data, size_t size) {
  m_text.append(static_cast<const char*>(data), size);
}

void xml_memory_writer::write(const void* data, size_t size) {
  // written can grow past capacity, so this test also keeps the subtraction below from wrapping
  // around.
  if (buffer != nullptr && capacity > 0 && written < capacity - 1) {
    const size_t room = capacity - 1 - written;
    std::memcpy(buffer + written, data, std::min(room, size));
  }
  written += size;
}

void xml_memory_writer::PutTerminator() {
  if (buffer == nullptr || capacity == 0) return;
  buffer[std::min(written, capacity - 1)] = '\0';
}

}  // namespace pugi
