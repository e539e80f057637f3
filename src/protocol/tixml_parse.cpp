#include "protocol/tixml_parse.h"

#include <tinyxml.h>

#include <string>

namespace protocol {
namespace {

bool ParseTerminated(TiXmlDocument& doc, const char* text) {
  doc.SetTabSize(0);  // nothing reads node rows and columns, and tracking them is a good part of the parse
  doc.Parse(text);
  return !doc.Error();
}

}  // namespace

bool ParseTiXmlText(TiXmlDocument& doc, std::string_view text) {
  std::string copy;
  copy.reserve(text.size() + kTiXmlTerminatorRun);
  copy.append(text);
  copy.append(kTiXmlTerminatorRun, '\0');
  return ParseTerminated(doc, copy.c_str());
}

bool ParseTiXmlText(TiXmlDocument& doc, const char* text, size_t length, size_t room) {
  if (room < length || room - length < kTiXmlTerminatorRun) return ParseTiXmlText(doc, std::string_view(text, length));
  for (size_t i = 0; i < kTiXmlTerminatorRun; ++i) {
    if (text[length + i] != '\0') return ParseTiXmlText(doc, std::string_view(text, length));
  }
  return ParseTerminated(doc, text);
}

}  // namespace protocol
