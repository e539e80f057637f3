/*
 * Reads the scheme's form text in two passes, first the table's fields and then the "xml" value,
 * which is copied because the view points into the caller's text.
 */
#include "protocol/messages/extended/cfl_cu_get_scheme_info.h"

#include <cstring>
#include <new>

#include "protocol/text_scan.h"

int CFLCUGetSchemeInfoResponse::DecodeBody(const char* text, int32_t length) {
  if (text == nullptr || length < 0) return -1;
  const std::string_view form(text, static_cast<size_t>(length));
  CFLFieldCodec::ReadFormPairs(*this, form, kFields);
  std::string_view xml;
  protocol::ForEachFormPair(form, [&](std::string_view key, std::string_view value) {
    if (key == "xml") xml = value;
  });
  std::unique_ptr<char[]> copy(new (std::nothrow) char[xml.size() + 1]);
  if (!copy) return -1;
  if (!xml.empty()) std::memcpy(copy.get(), xml.data(), xml.size());
  copy[xml.size()] = '\0';
  // Replaced only after the allocation succeeded: without memory the old document stays, although
  // the other fields are already new.
  m_xml = std::move(copy);
  m_xmlLength = static_cast<uint32_t>(xml.size());
  return 0;
}
