#include "protocol/messages/client/cfl_document_answer.h"

#include <cstring>
#include <new>

#include "protocol/cfl_number.h"
#include "protocol/text_scan.h"

int CFLDocumentAnswer::DecodeBody(const char* text, CFLDocumentAnswer* answer, int length) {
  if (text == nullptr || answer == nullptr || length < 0) return -1;
  std::string_view xml;
  bool hasXml = false;
  uint32_t size = answer->m_size;
  protocol::ForEachFormPair(std::string_view(text, static_cast<size_t>(length)),
                            [&](std::string_view key, std::string_view value) {
                              if (key == "size") {
                                size = protocol::ParseUnsigned32(value);
                              } else if (key == "xml") {
                                xml = value;
                                hasXml = true;
                              }
                            });
  // The value views the caller's text; the answer keeps its own copy.
  std::unique_ptr<char[]> copy;
  if (hasXml) {
    copy.reset(new (std::nothrow) char[xml.size() + 1]);
    if (!copy) return -1;
    if (!xml.empty()) std::memcpy(copy.get(), xml.data(), xml.size());
    copy[xml.size()] = '\0';
  }
  answer->m_size = size;
  if (hasXml) {
    answer->m_xml = std::move(copy);
    answer->m_xmlLength = static_cast<uint32_t>(xml.size());
  }
  return 0;
}
