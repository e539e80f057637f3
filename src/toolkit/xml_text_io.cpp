/*
 * Wraps pugixml loading and printing with the bounds that fixed buffers need. The two print
 * functions use the same indent and encoding, so they give the same text, and the field helpers
 * cut or bound text by its array size.
 */
#include "toolkit/xml_text_io.h"

#include <cstring>

#include "devicegroup/pugi_xml_writers.h"

namespace QovraToolKit {

pugi::xml_encoding EncodingFor(size_t length) {
  return length < 4 ? pugi::encoding_utf8 : pugi::encoding_auto;
}

pugi::xml_parse_result LoadInPlace(pugi::xml_document& doc, char* text, size_t size) {
  if (text == nullptr) {
    pugi::xml_parse_result refused;
    refused.status = pugi::status_io_error;
    return refused;
  }
  // The document keeps pointing into the caller's buffer, so that buffer must outlive it.
  const size_t length = strnlen(text, size);
  return doc.load_buffer_inplace(text, length, pugi::parse_default, EncodingFor(length));
}

size_t PrintInto(const pugi::xml_document& doc, char* buffer, size_t capacity) {
  pugi::xml_memory_writer writer(buffer, capacity);
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  writer.PutTerminator();
  return writer.written;
}

std::string PrintToString(const pugi::xml_document& doc) {
  pugi::xml_string_writer writer;
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  return writer.take();
}

// Needs a size of at least 1, as size - 1 would wrap at 0.
void CopyCut(char* dest, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  // Text was left over, so the cut may split a character. With size 4 and the bytes 61 62 C3 A9, n
  // starts at 3 on the continuation byte A9 and steps back to 2, which copies only "ab".
  if (text[n] != '\0') {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dest, text, n);
  dest[n] = '\0';
}

std::string FieldText(const char* field, size_t size) {
  // The last byte is never read: a full 32-byte field without a NUL gives 31 characters.
  return std::string(field, strnlen(field, size - 1));
}

void AppendCapitalDeclaration(pugi::xml_node doc) {
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("Version").set_value("1.0");
  declaration.append_attribute("Encoding").set_value("UTF-8");
}

}  // namespace QovraToolKit
