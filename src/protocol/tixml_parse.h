#pragma once
// The one way outside text reaches the TinyXML parser.
#include <string_view>

class TiXmlDocument;

namespace protocol {

// TinyXML takes a UTF-8 lead byte at its word and steps over the whole
// sequence it announces, so a document that ends inside one sends the parser
// up to three bytes past the terminator. The text is parsed from a copy that
// ends in enough NULs for any such step to land on one. Parsing stops at the
// first NUL, as it always did. Row and column tracking is off. True when the document parsed.
bool ParseTiXmlText(TiXmlDocument& doc, std::string_view text);

}  // namespace protocol
