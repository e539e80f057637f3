#include "protocol/tixml_parse.h"

#include <tinyxml.h>

#include <string>

namespace protocol {
namespace {

// Longer than the longest step (a four-byte sequence started on the last
// byte) plus the look-ahead of the byte-order-mark checks.
constexpr size_t kTerminatorRun = 8;

}  // namespace

bool ParseTiXmlText(TiXmlDocument& doc, std::string_view text) {
  std::string copy;
  copy.reserve(text.size() + kTerminatorRun);
  copy.append(text);
  copy.append(kTerminatorRun, '\0');
  doc.SetTabSize(0);  // nothing reads node rows and columns, and tracking them is a good part of the parse
  doc.Parse(copy.c_str());
  return !doc.Error();
}

}  // namespace protocol
