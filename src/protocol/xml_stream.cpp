/*
 * Walks one TinyXML document with a cursor: m_current is the element being worked on, or null at
 * document level, and m_stack holds the elements above it, outermost first. Create or loadString
 * must come first and succeeds once, because m_opened is not set back. EnterNode and AddNode go
 * one level down, PopNode goes one level up, and the attribute and item calls act on m_current.
 * The elements belong to m_doc; the cursor only points at them. Number calls convert to or from
 * text and rest on the text calls.
 */
#include "protocol/xml_stream.h"

#include <cstdio>
#include <string>

#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"
#include "protocol/tixml_parse.h"
#include "protocol/xml_text_buffer.h"

void XmlStream::Throw(const char* text, const char* name) {
  XmlTextBuffer message;
  message.Append(text);
  if (name != nullptr) message.Append(name);
  throw message.ToString();
}

void XmlStream::ThrowNullNodeName() { Throw("nodeName is NULL"); }
void XmlStream::ThrowItemNameNull() { Throw("item name is NULL"); }
void XmlStream::ThrowItemValueNull() { Throw("item value is NULL"); }

void XmlStream::CheckOpened(bool mustBeOpen) const {
  if (mustBeOpen && !m_opened) Throw("xml doc is not opened");
  if (!mustBeOpen && m_opened) Throw("xml doc is already opened");
}

void XmlStream::Create(const char* version, const char* encoding, const char* standalone) {
  CheckOpened(false);
  m_doc.InsertEndChild(TiXmlDeclaration(version != nullptr ? version : "", encoding != nullptr ? encoding : "",
                                        standalone != nullptr ? standalone : ""));
  m_opened = true;
}

void XmlStream::loadString(const char* text) {
  // A string_view must not be built from null, so that case ends here. The open check still comes
  // first, as in the other overload.
  if (text == nullptr) {
    CheckOpened(false);
    Throw("loadString parse failed");
  }
  loadString(std::string_view(text));
}

void XmlStream::loadString(std::string_view text) {
  CheckOpened(false);
  if (!protocol::ParseTiXmlText(m_doc, text)) {
    // Drops what was parsed before the error. m_opened is still false, so another load may follow.
    m_doc.Clear();
    Throw("loadString parse failed");
  }
  m_opened = true;
}

void XmlStream::saveString(std::string& out) const {
  CheckOpened(true);
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  printer.SetLineBreak("\n");
  // out is written only after both tests, so a failure leaves it as it was. A text of exactly
  // 10485760 bytes still passes.
  if (!m_doc.Accept(&printer) || printer.Size() > kMaxSavedLength) Throw("saveString failed");
  out.assign(printer.CStr(), printer.Size());
}

void XmlStream::EnterNode(const char* name) {
  CheckOpened(true);
  if (name == nullptr) ThrowNullNodeName();
  // A top-level element has no element above it, so nothing is pushed. Entering a, b and c leaves
  // c current and a, b on the stack; three PopNode calls then give b, a and document level.
  if (m_current == nullptr) {
    TiXmlElement* node = m_doc.FirstChildElement(name);
    if (node == nullptr) Throw(name, " not found");
    m_current = node;
    return;
  }
  TiXmlElement* node = m_current->FirstChildElement(name);
  // Throws before the push, so a failed call leaves the cursor in place.
  if (node == nullptr) Throw(name, " not found");
  m_stack.push_back(m_current);
  m_current = node;
}

bool XmlStream::NextNode(const char* name) {
  CheckOpened(true);
  if (name == nullptr) ThrowNullNodeName();
  if (m_current == nullptr) Throw("current node is NULL when found next which name=", name);
  // The sibling has the same parent, so the stack stays as it is and one PopNode leaves the level
  // after any number of steps.
  TiXmlElement* next = m_current->NextSiblingElement(name);
  if (next == nullptr) return false;
  m_current = next;
  return true;
}

void XmlStream::PopNode() {
  CheckOpened(true);
  if (m_current == nullptr) Throw("node stack is empty");
  if (m_stack.empty()) {
    m_current = nullptr;
    return;
  }
  m_current = m_stack.back();
  m_stack.pop_back();
}

void XmlStream::AddNode(const char* name) {
  CheckOpened(true);
  if (name == nullptr) ThrowItemNameNull();
  TiXmlNode* parent = m_current != nullptr ? static_cast<TiXmlNode*>(m_current) : &m_doc;
  // InsertEndChild links a clone and returns it, so the cursor must take the returned pointer, not
  // the address of the temporary.
  TiXmlNode* added = parent->InsertEndChild(TiXmlElement(name));
  if (added == nullptr || added->ToElement() == nullptr) Throw("create new node failed=", name);
  if (m_current != nullptr) m_stack.push_back(m_current);
  m_current = added->ToElement();
}

bool XmlStream::HasChild(const char* name) const {
  CheckOpened(true);
  if (name == nullptr) ThrowNullNodeName();
  const TiXmlNode* parent = m_current != nullptr ? static_cast<const TiXmlNode*>(m_current) : &m_doc;
  return parent->FirstChildElement(name) != nullptr;
}

// Shared entry check of the attribute and item calls. The order decides which error is seen: not
// open, then null name, then no current node.
TiXmlElement* XmlStream::CurrentFor(const char* name, const char* whenNull) const {
  CheckOpened(true);
  if (name == nullptr) ThrowItemNameNull();
  if (m_current == nullptr) Throw(whenNull, name);
  return m_current;
}

std::string XmlStream::getAttrValue(const char* name) const {
  const TiXmlElement* node = CurrentFor(name, "current node is NULL when getAttrValue,attr=");
  const char* value = node->Attribute(name);
  // A missing attribute throws, while a present but empty one returns an empty text.
  if (value == nullptr) Throw("could not found attr,item=", name);
  return value;
}

void XmlStream::setAttrValue(const char* name, const char* value) {
  TiXmlElement* node = CurrentFor(name, "current node is NULL when setAttrValue,attr=");
  if (value == nullptr) ThrowItemValueNull();
  node->SetAttribute(name, value);
}

int32_t XmlStream::GetAttrInt(const char* name) const { return protocol::ParseSigned32(getAttrValue(name)); }

void XmlStream::SetAttrUInt(const char* name, uint32_t value) {
  // Holds the 10 digits of 4294967295 and the NUL.
  char text[16];
  std::snprintf(text, sizeof(text), "%u", value);
  setAttrValue(name, text);
}

void XmlStream::SetCountAttr(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  setAttrValue("count", text);
}

std::string XmlStream::GetItemString(const char* name) const {
  const TiXmlElement* node = CurrentFor(name, "current node is NULL when get string value,item=");
  const TiXmlElement* item = node->FirstChildElement(name);
  if (item == nullptr) Throw("not found item =", name);
  // The first child is taken as the text whatever its kind, so an item must start with its text.
  // An item without children reads as empty.
  const TiXmlNode* text = item->FirstChild();
  return text != nullptr && text->Value() != nullptr ? text->Value() : "";
}

void XmlStream::GetDeviceId(char* out) const {
  if (out == nullptr) ThrowItemValueNull();
  protocol::CopyCut(out, 64, GetItemString("DeviceId"));
}

void XmlStream::set_string(const char* name, const char* value) {
  CheckOpened(true);
  if (name == nullptr) ThrowItemNameNull();
  if (value == nullptr) ThrowItemValueNull();
  TiXmlElement* node = CurrentFor(name, "current node is NULL when set_string,item=");
  TiXmlElement* item = node->FirstChildElement(name);
  if (item == nullptr) {
    TiXmlNode* added = node->InsertEndChild(TiXmlElement(name));
    item = added != nullptr ? added->ToElement() : nullptr;
    if (item == nullptr) Throw("create new node failed=", name);
  }
  // Replaces the old text in place, so setting "Time" twice leaves one Time element. An item
  // without a child, new or found empty, gets a text node.
  if (item->FirstChild() != nullptr) {
    item->FirstChild()->SetValue(value);
  } else {
    item->InsertEndChild(TiXmlText(value));
  }
}

const char* XmlStream::ItemValue(const char* name) const {
  const TiXmlElement* node = CurrentFor(name, "current node is NULL when get int value,item=");
  const TiXmlElement* item = node->FirstChildElement(name);
  if (item == nullptr) Throw("not found item =", name);
  const TiXmlNode* text = item->FirstChild();
  // Stricter than GetItemString: an empty item throws here, so it cannot pass for a number.
  if (text == nullptr) Throw("NONE firstChild found for item=", name);
  if (text->Value() == nullptr) Throw("get NULL value for item=", name);
  // Points into the document, so use it before the item is changed.
  return text->Value();
}

int32_t XmlStream::GetItemInt(const char* name) const { return protocol::ParseSigned32(ItemValue(name)); }

uint32_t XmlStream::GetItemUInt(const char* name) const { return protocol::ParseUnsigned32(ItemValue(name)); }

void XmlStream::SetItemInt(const char* name, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  set_string(name, text);
}

void XmlStream::SetItemUInt(const char* name, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u", value);
  set_string(name, text);
}

int64_t XmlStream::GetTime() const { return protocol::ParseSigned64(ItemValue("Time")); }

void XmlStream::SetTime(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
  set_string("Time", text);
}
