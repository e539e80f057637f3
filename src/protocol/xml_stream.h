// A cursor over one XML document (TinyXML): create or load it, walk into
// and out of elements with a node stack, read and write attributes and the
// texts of child elements ("items") by name.
//
// Every failure is thrown as an orb::DStr holding its text; nothing else in
// the protocol code throws, and every caller catches (catch (...)) and turns
// it into a negative result. Every operation but the constructor,
// Create and loadString needs an opened document ("xml doc is not opened").
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class XmlStream {
 public:
  // The largest printed document saveString hands out.
  static constexpr size_t kMaxSavedLength = 10 * 1024 * 1024;

  XmlStream() = default;
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Throws "xml doc is not opened" when it must be open and is not, "xml doc
  // is already opened" when it must be closed and is not.
  void CheckOpened(bool mustBeOpen) const;
  // A new document holding a declaration with the three values; opened.
  void Create(const char* version, const char* encoding, const char* standalone);
  // Parses the text ("loadString parse failed"); opened.
  void loadString(const char* text);
  void loadString(std::string_view text);
  // Prints the document: declaration line, one element per line indented
  // two blanks per level ("saveString failed" beyond kMaxSavedLength).
  void saveString(std::string& out) const;

  // The named child becomes current: at document level the document's
  // child (nothing pushed), below it the current node's child (the current
  // node pushed). Throws name + " not found".
  void EnterNode(const char* name);
  // The next sibling of that name becomes current; false (current kept)
  // when there is none.
  bool NextNode(const char* name);
  // Back to the node on top of the stack, or to document level when the
  // stack is empty. Throws "node stack is empty" at document level.
  void PopNode();
  // Appends a new element under the current node (pushed) or, at document
  // level, under the document; it becomes current.
  void AddNode(const char* name);
  // True when the current node (or the document) has a child element so
  // named.
  bool HasChild(const char* name) const;

  std::string getAttrValue(const char* name) const;
  void setAttrValue(const char* name, const char* value);
  std::string GetAttrString(const char* name) const { return getAttrValue(name); }
  int32_t GetAttrInt(const char* name) const;
  void SetAttrUInt(const char* name, uint32_t value);
  // The attribute "count".
  void SetCountAttr(int32_t value);

  // The text of the current node's child element of that name (empty when
  // it has no text).
  std::string GetItemString(const char* name) const;
  // The item "DeviceId", at most 63 characters, into a 64-byte buffer.
  void GetDeviceId(char* out) const;
  // Creates the item when missing and sets its text.
  void set_string(const char* name, const char* value);
  // The item's text as a number; throws when the item has no text.
  int32_t GetItemInt(const char* name) const;
  uint32_t GetItemUInt(const char* name) const;
  void SetItemInt(const char* name, int32_t value);
  void SetItemUInt(const char* name, uint32_t value);
  // The item "Time", signed 64-bit.
  int64_t GetTime() const;
  void SetTime(int64_t value);

  // The raisers of the null-argument texts.
  [[noreturn]] static void ThrowNullNodeName();
  [[noreturn]] static void ThrowItemNameNull();
  [[noreturn]] static void ThrowItemValueNull();

 private:
  [[noreturn]] static void Throw(const char* text, const char* name = nullptr);
  TiXmlElement* CurrentFor(const char* name, const char* whenNull) const;
  // The item's text for the number getters.
  const char* ItemValue(const char* name) const;

  TiXmlElement* m_current = nullptr;
  std::vector<TiXmlElement*> m_stack;
  TiXmlDocument m_doc;
  bool m_opened = false;
};
