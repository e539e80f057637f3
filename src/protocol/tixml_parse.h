#pragma once
// The one way outside text reaches the TinyXML parser.
#include <cstddef>
#include <string_view>

class TiXmlDocument;

namespace protocol {

// TinyXML takes a UTF-8 lead byte at its word and steps over the whole
// sequence it announces, so a document that ends inside one sends the parser
// up to three bytes past the terminator. It must therefore read text that
// ends in a run of this many NULs, enough for any such step to land on one.
constexpr size_t kTiXmlTerminatorRun = 8;

// Parses the text from a copy that ends in the run. Parsing stops at the
// first NUL, as it always did. Row and column tracking is off. True when the
// document parsed.
bool ParseTiXmlText(TiXmlDocument& doc, std::string_view text);

// The same, in place, when the caller's buffer already holds the run after
// the text; otherwise from a copy.
bool ParseTiXmlText(TiXmlDocument& doc, const char* text, size_t length, size_t room);

// As the in-place ParseTiXmlText, for a document that is only read for its
// elements: a plain leading declaration (<?xml with only version, encoding
// and standalone attributes, quoted values without markup, and ?>) is read
// here for the encoding TinyXML would take from it and is left out of the
// document; the elements parse exactly as they would after it. Anything
// else goes to TinyXML whole.
bool ParseTiXmlElements(TiXmlDocument& doc, const char* text, size_t length, size_t room);

}  // namespace protocol
