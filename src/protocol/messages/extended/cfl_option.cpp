/*
 * Holds an option as a name plus a sorted map and turns it into an XML document and back with
 * pugixml. ToXml builds the tree in memory and saves it through a bounded writer, which keeps
 * counting past the end of the buffer so a caller can tell a cut document from a whole one.
 * FromXml merges what it reads into the same map, so parameters from an earlier read or Set stay
 * unless their key comes again.
 */
#include "protocol/messages/extended/cfl_option.h"

#include <pugixml.hpp>

#include <cstring>

namespace {

// Copies what fits in the first size - 1 bytes and counts everything.
class BoundedWriter final : public pugi::xml_writer {
 public:
  // The size must be at least 1, because write computes size - 1 unsigned.
  BoundedWriter(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {}

  void write(const void* data, size_t size) override {
    if (m_count < m_size - 1) {
      const size_t room = m_size - 1 - m_count;
      std::memcpy(m_buffer + m_count, data, size < room ? size : room);
    }
    // Counts the bytes that were dropped too: a document of 9000 bytes leaves 8191 in the buffer
    // and a count of 9000.
    m_count += size;
  }

  size_t Count() const { return m_count; }

 private:
  char* m_buffer;
  size_t m_size;
  size_t m_count = 0;
};

}  // namespace

int CFLOption::Set(const char* key, const char* value) {
  m_parameters[key != nullptr ? key : ""] = value != nullptr ? value : "";
  return 0;
}

const char* CFLOption::Get(const char* key) const {
  const auto found = m_parameters.find(key != nullptr ? key : "");
  return found != m_parameters.end() ? found->second.c_str() : "";
}

int CFLOption::ToXml(char* buffer, int32_t* outLength, size_t* wholeLength) const {
  if (wholeLength != nullptr) *wholeLength = 0;
  // Returns before buffer and *outLength are touched, so a caller must set both up itself for an
  // unnamed option.
  if (m_name.empty() || buffer == nullptr) return 0;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(m_name.c_str());
  for (const auto& parameter : m_parameters) {
    root.append_child(parameter.first.c_str()).append_child(pugi::node_pcdata).set_value(parameter.second.c_str());
  }
  BoundedWriter writer(buffer, kXmlSize);
  doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  const size_t length = writer.Count() < kXmlSize - 1 ? writer.Count() : kXmlSize - 1;
  buffer[length] = '\0';
  if (outLength != nullptr) *outLength = static_cast<int32_t>(length);
  if (wholeLength != nullptr) *wholeLength = writer.Count();
  return static_cast<int>(length);
}

int CFLOption::FromXml(const char* text, size_t length) {
  if (text == nullptr) return 0;
  pugi::xml_document doc;
  // Whatever parsed before an error is read all the same.
  doc.load_buffer(text, length, pugi::parse_default, pugi::encoding_utf8);
  // Default parsing drops the declaration and comments, so the first child is the root element.
  // When nothing parsed the node is null, its name is "" and m_name becomes empty.
  const pugi::xml_node root = doc.first_child();
  m_name = root.name();
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    // A repeated child name overwrites the earlier one, so the last value stands.
    m_parameters[child.name()] = child.text().get();
  }
  return 0;
}
