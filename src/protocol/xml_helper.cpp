/*
 * Keeps one pugixml document and a current node, under which the getters look and the setters
 * append. The constructor starts a document for writing and Parse swaps in a received one; after
 * either, the current node is the top element. Missing nodes need no checks because pugixml's null
 * nodes answer with empty text.
 */
#include "protocol/xml_helper.h"

#include <cstdio>
#include <sstream>

#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"

XmlHelper::XmlHelper() { m_current = m_doc.append_child("body"); }

int XmlHelper::Parse(const char* text, int32_t length) {
  m_doc.reset();
  // A handle into the old tree must not outlive the reset. When the parse fails it stays null, and
  // the getters then read empty text.
  m_current = pugi::xml_node();
  if (text == nullptr || length < 0) return -1;
  const pugi::xml_parse_result result =
      m_doc.load_buffer(text, static_cast<size_t>(length), pugi::parse_default, pugi::encoding_utf8);
  if (!result) return -1;
  // parse_default builds no nodes for declarations and comments, so the root comes first even when
  // one of these stands before it.
  m_current = m_doc.first_child();
  return 0;
}

int XmlHelper::Serialize(char* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return 0;
  // A second call finds the declaration in front and adds no other.
  if (m_doc.first_child().type() != pugi::node_declaration) {
    pugi::xml_node declaration = m_doc.prepend_child(pugi::node_declaration);
    declaration.set_name("xml");
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
  }
  std::ostringstream text;
  m_doc.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
  const std::string printed = text.str();
  return static_cast<int>(protocol::CopyCut(buffer, static_cast<size_t>(size), printed));
}

const char* XmlHelper::Text(const char* name) const { return m_current.child(name).child_value(); }

int32_t XmlHelper::GetInt(const char* name) const { return protocol::ParseSigned32(Text(name)); }

int64_t XmlHelper::GetInt64(const char* name) const { return protocol::ParseSigned64(Text(name)); }

int XmlHelper::GetString(const char* name, char* buffer, int32_t size) const {
  if (buffer != nullptr && size > 0) protocol::CopyCut(buffer, static_cast<size_t>(size), Text(name));
  return 0;
}

std::string XmlHelper::GetStdString(const char* name) const { return Text(name); }

int XmlHelper::SetString(const char* name, const char* value) {
  // Does not look for an existing child: setting a name twice makes two elements, and the getters
  // read the first.
  m_current.append_child(name).append_child(pugi::node_pcdata).set_value(value != nullptr ? value : "");
  return 0;
}

int XmlHelper::SetInt64(const char* name, int64_t value) {
  // The lowest value takes 20 characters and a NUL.
  char text[24];
  std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
  return SetString(name, text);
}

int XmlHelper::SetUInt(const char* name, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u", value);
  return SetString(name, text);
}

int XmlHelper::SetInt(const char* name, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  return SetString(name, text);
}

int XmlHelper::GetIntList(std::vector<int32_t>& out) const {
  for (pugi::xml_node type : m_current.children("type")) out.push_back(protocol::ParseSigned32(type.child_value()));
  return 0;
}
