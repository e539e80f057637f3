// Small helpers for the device-group tests: inline XML fixtures and the
// model's text entry points over std::string.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "base/d_str.h"
#include "devicegroup/dgp_imp.h"

namespace dgp_test {

// Holds a parsed inline document; Root() is its document element.
class XmlFixture {
 public:
  explicit XmlFixture(const char* text) {
    const pugi::xml_parse_result parsed = m_doc.load_string(text);
    EXPECT_TRUE(parsed) << parsed.description();
  }
  pugi::xml_node Root() const { return m_doc.document_element(); }
  // The first element below the root with that name, at any depth.
  pugi::xml_node Find(const char* name) const {
    return m_doc.find_node([name](pugi::xml_node n) { return std::string(n.name()) == name; });
  }

 private:
  pugi::xml_document m_doc;
};

// ParseXml on a copy of text (the model parses in place).
inline int32_t Parse(DGP::DGPImp& model, const std::string& text, bool force_root = false) {
  std::string buffer = text;
  return model.ParseXml(buffer.data(), buffer.size(), force_root);
}

inline std::string Build(DGP::DGPImp& model) {
  orb::DStr out;
  EXPECT_EQ(model.BuildXml(out), 0);
  return std::string(out.c_str(), static_cast<size_t>(out.GetLength()));
}

// Writes an element of a model class into a fresh document and returns its
// text without declaration or indentation.
template <class Writer>
std::string ElementText(Writer&& write) {
  pugi::xml_document doc;
  pugi::xml_node holder = doc.append_child("x");
  write(holder);
  struct Sink : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } sink;
  holder.print(sink, "", pugi::format_raw);
  return sink.text;
}

}  // namespace dgp_test
