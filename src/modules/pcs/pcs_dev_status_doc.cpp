/*
 * Writes and reads the status document that carries device and channel states. Both writers print
 * the tree built by FillDocument, so the buffer and string forms produce the same text and differ
 * only in how the output is collected. The reader is looser than the writers: it accepts child
 * elements of other names and fills in what a child lacks. No state is kept between calls.
 */
#include "modules/pcs/pcs_dev_status_doc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <pugixml.hpp>

#include "devicegroup/pugi_xml_writers.h"

namespace Qovra {

namespace {

constexpr char kRoot[] = "DevStatus";
constexpr char kChild[] = "DevStatus";
constexpr int32_t kStatusWhenMissing = 2;

// The declaration is appended first because XML allows it only at the very start of a document.
void FillDocument(const std::vector<DevStatusItem>& items, pugi::xml_document* doc) {
  pugi::xml_node declaration = doc->append_child(pugi::node_declaration);
  declaration.append_attribute("Version") = "1.0";
  declaration.append_attribute("Encoding") = "UTF-8";
  pugi::xml_node root = doc->append_child(kRoot);
  for (const DevStatusItem& item : items) {
    pugi::xml_node child = root.append_child(kChild);
    child.append_attribute("devId") = item.id.substr(0, kDevStatusIdLength).c_str();
    child.append_attribute("status") = item.status;
  }
}

}  // namespace

int32_t BuildDevStatusXml(const std::vector<DevStatusItem>& items, char* buffer, uint32_t capacity,
                          uint32_t* length) {
  if (items.empty() || length == nullptr) return kDevStatusEmpty;
  pugi::xml_document doc;
  FillDocument(items, &doc);
  pugi::xml_memory_writer writer(buffer, capacity);
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  // written leaves out the NUL, so a text of exactly capacity bytes is already too long. With
  // capacity 100, 99 bytes succeed and give length 100, while 100 bytes fail and ask for 101.
  if (writer.written >= capacity) {
    *length = static_cast<uint32_t>(std::min<uint64_t>(writer.written + 1, UINT32_MAX));
    return kDevStatusTooLarge;
  }
  writer.PutTerminator();
  *length = static_cast<uint32_t>(writer.written) + 1;
  return 0;
}

int32_t BuildDevStatusXml(const std::vector<DevStatusItem>& items, std::string* text) {
  if (items.empty() || text == nullptr) return kDevStatusEmpty;
  pugi::xml_document doc;
  FillDocument(items, &doc);
  pugi::xml_string_writer writer;
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  *text = writer.take();
  return 0;
}

int32_t ParseDevStatusXml(const char* text, size_t length, std::vector<DevStatusItem>* items) {
  if (text == nullptr || items == nullptr) return kDevStatusMalformed;
  // Cutting at the first NUL lets a caller pass the length BuildDevStatusXml returned, which
  // counts the terminator.
  length = strnlen(text, length);
  pugi::xml_document doc;
  if (!doc.load_buffer(text, length, pugi::parse_default, pugi::encoding_utf8)) {
    return kDevStatusMalformed;
  }
  // A document without an element gives a null node whose name is the empty string, so the
  // comparison below also covers that case. Both checks come before the loop, so a failed parse
  // leaves items untouched.
  pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), kRoot) != 0) return kDevStatusNoRoot;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    DevStatusItem item;
    item.id = std::string(child.attribute("devId").value()).substr(0, kDevStatusIdLength);
    pugi::xml_attribute status = child.attribute("status");
    item.status = status ? static_cast<int32_t>(std::strtol(status.value(), nullptr, 10))
                         : kStatusWhenMissing;
    items->push_back(std::move(item));
  }
  return 0;
}

}  // namespace Qovra
