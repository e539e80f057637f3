// Lists whose entries are elements carrying their values as attributes
// (scheme, TV-wall and TV-wall task lists), read through XmlStream.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/xml_stream.h"

class CFLAttributeList {
 public:
  // Appends one record per element named entry, in document order, read by
  // readOne(stream, record) with the element current. The elements are the
  // children of the document element root, or the top-level elements when
  // root is null. 0, also when there is no entry (out unchanged); -1 for a
  // null text, a text that is not XML, no root element of that name, or
  // an entry that readOne throws on (a required attribute missing; the
  // records before it stay).
  template <class Record, class ReadOne>
  static int Read(const char* text, int32_t length, const char* root, const char* entry, std::vector<Record>& out,
                  ReadOne&& readOne) {
    if (text == nullptr || length <= 0) return -1;
    try {
      XmlStream stream;
      stream.loadString(std::string_view(text, static_cast<size_t>(length)));
      if (root != nullptr) stream.EnterNode(root);
      if (!stream.HasChild(entry)) return 0;
      stream.EnterNode(entry);
      do {
        Record record{};
        readOne(stream, record);
        out.push_back(std::move(record));
      } while (stream.NextNode(entry));
    } catch (...) {
      return -1;
    }
    return 0;
  }
};
