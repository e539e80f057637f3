// How the tool kit's documents meet their texts: a caller's buffer parsed in
// place, a document printed into a caller's buffer or a string, and the
// declaration the configuration documents carry.
#pragma once

#include <cstddef>
#include <string>

#include <pugixml.hpp>

namespace QovraToolKit {

// The encoding as the first four bytes tell it; UTF-8 for a shorter text.
pugi::xml_encoding EncodingFor(size_t length);

// Parses the caller's writable text in place (its bytes are overwritten). The
// size is bounded by the text's first NUL; a null text parses as not
// well-formed.
pugi::xml_parse_result LoadInPlace(pugi::xml_document& doc, char* text, size_t size);

// Prints the document (one element per line, a tab per level) into buffer:
// at most capacity - 1 bytes and a NUL, nothing for a capacity of 0 or a null
// buffer. Returns the full text's length, so a result >= capacity means cut.
size_t PrintInto(const pugi::xml_document& doc, char* buffer, size_t capacity);
std::string PrintToString(const pugi::xml_document& doc);

// Copies at most size - 1 bytes of text and a NUL, stepping back so that a
// UTF-8 character is never cut in two.
void CopyCut(char* dest, size_t size, const char* text);

// A caller's fixed text field, read no further than its array even when the
// caller left it without a NUL.
std::string FieldText(const char* field, size_t size);

// The declaration these documents are written with: "Version" and "Encoding"
// in capitals, as the files already in the field carry them.
void AppendCapitalDeclaration(pugi::xml_node doc);

}  // namespace QovraToolKit
