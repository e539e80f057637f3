#include "protocol/tixml_parse.h"

#include <tinyxml.h>

#include <string>

#include "protocol/text_scan.h"

namespace protocol {
namespace {

bool ParseTerminated(TiXmlDocument& doc, const char* text,
                     TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING) {
  // Nothing reads node rows and columns, and tracking them is a good part of
  // the parse.
  doc.SetTabSize(0);
  doc.Parse(text, nullptr, encoding);
  return !doc.Error();
}

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The length of a plain declaration at the front of text (blanks before it
// included) and in *encoding the encoding TinyXML takes from it: UTF-8 for
// none, an empty one, "UTF-8" or "UTF8" in any case, legacy for any other.
// 0 when text does not begin so, or the declaration is of another shape.
// TinyXML reads the declaration (and its attribute names) ignoring case.
size_t PlainDeclaration(std::string_view text, TiXmlEncoding* encoding) {
  size_t at = 0;
  while (at < text.size() && IsAsciiBlank(text[at])) ++at;
  if (text.size() - at < 5 || !EqualsIgnoreCase(text.substr(at, 5), "<?xml")) return 0;
  at += 5;
  std::string_view found;
  for (;;) {
    const size_t before = at;
    while (at < text.size() && IsAsciiBlank(text[at])) ++at;
    if (at + 1 < text.size() && text[at] == '?' && text[at + 1] == '>') break;
    if (at == before) return 0;  // an attribute needs a blank before it
    const size_t name = at;
    while (at < text.size() &&
           ((text[at] >= 'a' && text[at] <= 'z') || (text[at] >= 'A' && text[at] <= 'Z')))
      ++at;
    const std::string_view key = text.substr(name, at - name);
    const bool isEncoding = EqualsIgnoreCase(key, "encoding");
    if (!isEncoding && !EqualsIgnoreCase(key, "version") && !EqualsIgnoreCase(key, "standalone")) return 0;
    if (at + 1 >= text.size() || text[at] != '=') return 0;
    const char quote = text[at + 1];
    if (quote != '"' && quote != '\'') return 0;
    at += 2;
    const size_t value = at;
    while (at < text.size() && text[at] != quote) {
      const char c = text[at];
      if (c == '&' || c == '<' || c == '>' || c == '\0') return 0;
      ++at;
    }
    if (at >= text.size()) return 0;
    if (isEncoding) found = text.substr(value, at - value);
    ++at;
  }
  const bool utf8 = found.empty() || EqualsIgnoreCase(found, "utf-8") || EqualsIgnoreCase(found, "utf8");
  *encoding = utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
  return at + 2;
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
  if (room < length || room - length < kTiXmlTerminatorRun)
    return ParseTiXmlText(doc, std::string_view(text, length));
  for (size_t i = 0; i < kTiXmlTerminatorRun; ++i) {
    if (text[length + i] != '\0') return ParseTiXmlText(doc, std::string_view(text, length));
  }
  return ParseTerminated(doc, text);
}

bool ParseTiXmlElements(TiXmlDocument& doc, const char* text, size_t length, size_t room) {
  TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN;
  const size_t skip = PlainDeclaration(std::string_view(text, length), &encoding);
  // Nothing but blanks after the declaration: TinyXML's own verdict on
  // such a document stands.
  size_t rest = skip;
  while (rest < length && IsAsciiBlank(text[rest])) ++rest;
  if (skip == 0 || rest == length || room < length || room - length < kTiXmlTerminatorRun) {
    return ParseTiXmlText(doc, text, length, room);
  }
  for (size_t i = 0; i < kTiXmlTerminatorRun; ++i) {
    if (text[length + i] != '\0') return ParseTiXmlText(doc, text, length, room);
  }
  return ParseTerminated(doc, text + skip, encoding);
}

}  // namespace protocol
