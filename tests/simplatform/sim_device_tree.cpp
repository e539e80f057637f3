/*
 * Parses one XML document and answers queries by copying chosen parts of it into a new document
 * that is printed as text. Load fills m_doc and three node handles pointing into it, and the const
 * queries only read those. Department queries share one descent rule, a depth that counts down to
 * 0 or stays negative for no limit, while the device query links rights entries to devices through
 * the id prefix that DevicePart cuts off. Before a successful Load the handles are null and
 * queries give empty results.
 */
#include "simplatform/sim_device_tree.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace simplatform {
namespace {

// Gathers pugixml's output.
class StringWriter final : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

// A new document with its declaration and an empty "Organization".
pugi::xml_node NewOrganization(pugi::xml_document& doc) {
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  return doc.append_child("Organization");
}

std::string Print(const pugi::xml_document& doc) {
  StringWriter writer;
  // format_no_declaration only stops pugixml from adding a declaration of its own; the one
  // NewOrganization put in the document is a node and is still written.
  doc.save(writer, "\t", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.text;
}

// The device part of a channel id: everything before the third "$" from
// the end (device ids may hold "$" themselves).
std::string_view DevicePart(std::string_view channel_id) {
  size_t end = channel_id.size();
  for (int i = 0; i < 3; ++i) {
    // With end at 0, end - 1 would wrap to the largest size_t and rfind would search the whole id
    // again. For "x$y$1$0$2" the hits are at 7, 5 and 3, which leaves "x$y".
    if (end == 0) return std::string_view();
    const size_t at = channel_id.rfind('$', end - 1);
    if (at == std::string_view::npos) return std::string_view();
    end = at;
  }
  return channel_id.substr(0, end);
}

bool IsNamed(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

// Copies a department with its members and, while depth allows, its
// sub-departments (depth < 0: all).
void CopyDepartment(pugi::xml_node from, pugi::xml_node to, int32_t depth) {
  for (pugi::xml_attribute a : from.attributes()) to.append_attribute(a.name()) = a.value();
  for (pugi::xml_node child : from.children()) {
    if (child.type() != pugi::node_element) continue;
    if (IsNamed(child, "Device") || IsNamed(child, "Channel")) {
      to.append_copy(child);
    } else if (IsNamed(child, "Department") && depth != 0) {
      // A negative depth is passed on unchanged and so never reaches 0. Level 1 on the root copies
      // its direct sub-departments with depth 0, and theirs are skipped.
      CopyDepartment(child, to.append_child("Department"), depth < 0 ? depth : depth - 1);
    }
  }
}

void CollectMembers(pugi::xml_node dep, int32_t depth, std::vector<std::string>* out) {
  for (pugi::xml_node child : dep.children()) {
    if (child.type() != pugi::node_element) continue;
    if (IsNamed(child, "Device")) {
      const std::string id = child.attribute("id").value();
      // The linear search keeps the first occurrence in document order, which a sorted set would
      // lose.
      if (std::find(out->begin(), out->end(), id) == out->end()) out->push_back(id);
    } else if (IsNamed(child, "Department") && depth != 0) {
      CollectMembers(child, depth < 0 ? depth : depth - 1, out);
    }
  }
}

}  // namespace

int SimDeviceTree::Load(std::string_view document) {
  m_doc.reset();
  // The handles point into memory that m_doc.reset() frees, so they are cleared with it; a failed
  // parse therefore leaves an empty tree, not the previous one.
  m_root = m_devices = m_rights = pugi::xml_node();
  if (!m_doc.load_buffer(document.data(), document.size())) {
    m_doc.reset();
    return kNotWellFormed;
  }
  pugi::xml_node org = m_doc.child("Organization");
  m_root = org.child("Department");
  if (!m_root) {
    m_doc.reset();
    return kNoDepartments;
  }
  // Either may be missing: a null pugixml handle has no children, so the loops over it do nothing.
  m_devices = org.child("Devices");
  m_rights = org.child("ChannelRight");
  return 0;
}

int SimDeviceTree::LoadFile(const char* path) {
  pugi::xml_document file;
  if (path == nullptr || !file.load_file(path)) return kNotWellFormed;
  StringWriter writer;
  file.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  return Load(writer.text);
}

pugi::xml_node SimDeviceTree::FindDepartment(std::string_view coding) const {
  if (!m_root) return pugi::xml_node();
  const std::string wanted(coding);
  // find_node visits the descendants but not m_root itself, so callers compare the root's coding
  // first.
  return m_root.find_node([&](pugi::xml_node n) {
    return n.type() == pugi::node_element && IsNamed(n, "Department") && wanted == n.attribute("coding").value();
  });
}

bool SimDeviceTree::HasDepartment(std::string_view coding) const {
  if (!m_root) return false;
  return std::string_view(m_root.attribute("coding").value()) == coding || FindDepartment(coding);
}

std::string SimDeviceTree::OrgTree(std::string_view coding, int32_t level) const {
  pugi::xml_node dep =
      std::string_view(m_root.attribute("coding").value()) == coding ? m_root : FindDepartment(coding);
  if (!dep) return std::string();
  pugi::xml_document doc;
  CopyDepartment(dep, NewOrganization(doc).append_child("Department"), level);
  return Print(doc);
}

std::string SimDeviceTree::DevTree(const std::vector<std::string>& ids) const {
  pugi::xml_document doc;
  pugi::xml_node org = NewOrganization(doc);
  pugi::xml_node devices = org.append_child("Devices");
  for (pugi::xml_attribute a : m_devices.attributes()) devices.append_attribute(a.name()) = a.value();
  std::set<std::string, std::less<>> found;
  for (const std::string& id : ids) {
    for (pugi::xml_node device : m_devices.children()) {
      if (device.type() == pugi::node_element && id == device.attribute("id").value()) {
        devices.append_copy(device);
        found.insert(id);
        // The first device with the id wins, though an id named twice in ids is copied twice.
        break;
      }
    }
  }
  pugi::xml_node rights = org.append_child("ChannelRight");
  for (pugi::xml_node entry : m_rights.children()) {
    if (entry.type() != pugi::node_element) continue;
    // Rights keep document order, not the order of ids. The std::less<> of the set lets it be
    // searched with a string_view directly.
    if (found.count(DevicePart(entry.attribute("id").value())) != 0) rights.append_copy(entry);
  }
  return Print(doc);
}

std::vector<std::string> SimDeviceTree::DeviceIds() const {
  std::vector<std::string> ids;
  for (pugi::xml_node device : m_devices.children()) {
    if (device.type() == pugi::node_element) ids.emplace_back(device.attribute("id").value());
  }
  return ids;
}

std::vector<std::string> SimDeviceTree::MemberDeviceIds(std::string_view coding, int32_t level) const {
  std::vector<std::string> ids;
  pugi::xml_node dep =
      std::string_view(m_root.attribute("coding").value()) == coding ? m_root : FindDepartment(coding);
  if (dep) CollectMembers(dep, level, &ids);
  return ids;
}

}  // namespace simplatform
