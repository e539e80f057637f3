// MessageHelper over an XML document (pugixml) whose root is "body".
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/message_helper.h"

class XmlHelper : public MessageHelper {
 public:
  // An empty document holding the element "body", which is current.
  XmlHelper();

  // Replaces the document; the current node becomes its first child (the
  // received root, whatever its name). A declaration is skipped, not read.
  int Parse(const char* text, int32_t length) override;
  using MessageHelper::Parse;
  // The document with an XML declaration (version "1.0", encoding "UTF-8";
  // added once), one TAB per level. Returns the characters written:
  // min(text length, size-1); 0 when size < 1.
  int Serialize(char* buffer, int32_t size) override;

  // Getters read the text of the current node's first child element of
  // that name: GetInt and GetInt64 as signed decimals.
  int32_t GetInt(const char* name) const override;
  int64_t GetInt64(const char* name) const override;
  int GetString(const char* name, char* buffer, int32_t size) const override;
  std::string GetStdString(const char* name) const override;

  // Setters append a child element of that name with the value as text:
  // "%u", "%d" and "%lld" for the numbers.
  int SetString(const char* name, const char* value) override;
  int SetInt64(const char* name, int64_t value) override;
  int SetUInt(const char* name, uint32_t value) override;
  int SetInt(const char* name, int32_t value) override;

  // Every child element "type" of the current node, in document order, as
  // a signed decimal (0 without text), appended to out. 0.
  int GetIntList(std::vector<int32_t>& out) const;

 private:
  const char* Text(const char* name) const;

  pugi::xml_document m_doc;
  pugi::xml_node m_current;
};
