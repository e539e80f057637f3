#include "protocol/messages/extended/cfl_device_tree_document.h"

#include <pugixml.hpp>

namespace {

class StringWriter final : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : m_out(out) {}
  void write(const void* data, size_t size) override { m_out.append(static_cast<const char*>(data), size); }

 private:
  std::string& m_out;
};

}  // namespace

std::string CFLDeviceTreeDocument::Build(uint32_t userId, uint32_t compressType,
                                         const std::vector<std::string>& deviceIds) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node tree = doc.append_child("DeviceTree");
  tree.append_attribute("userId") = static_cast<unsigned int>(userId);
  tree.append_attribute("compressType") = static_cast<unsigned int>(compressType);
  for (const std::string& id : deviceIds) tree.append_child("Device").append_attribute("id") = id.c_str();
  std::string text;
  StringWriter writer(text);
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  return text;
}
