// Records of a parameter document (XmlStream): each record one element
// whose child elements ("items") hold its values as text, a list of them
// under one list element:
//   <EnvList><EnvInfo><DataType>1</DataType>...</EnvInfo>...</EnvList>
// A record type lists its items once, in document order, and the list is
// written and read from that table, as the field codec does for a form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/cfl_field.h"
#include "protocol/xml_stream.h"

struct CFLItem {
  const char* name;
  CFLFieldKind kind;  // kText, kI32 or kU32
  uint32_t size;      // bytes of a text's array (the NUL included)
  void* (*at)(void*);
};

namespace cfl_item_detail {
template <auto Member>
void* At(void* record) {
  using Class = typename cfl_field_detail::MemberTraits<decltype(Member)>::Class;
  return &(static_cast<Class*>(record)->*Member);
}
}  // namespace cfl_item_detail

// The item of one member: CFLItemOf<&EnvEntry::m_data>("Data").
template <auto Member>
constexpr CFLItem CFLItemOf(const char* name) {
  using Type = typename cfl_field_detail::MemberTraits<decltype(Member)>::Type;
  constexpr CFLFieldKind kind = cfl_field_detail::KindOf<Type>::kKind;
  static_assert(kind == CFLFieldKind::kText || kind == CFLFieldKind::kI32 || kind == CFLFieldKind::kU32,
                "an item is a text or a 32-bit number");
  return CFLItem{name, kind, kind == CFLFieldKind::kText ? static_cast<uint32_t>(sizeof(Type)) : 0u,
                 &cfl_item_detail::At<Member>};
}

class CFLItemList {
 public:
  template <size_t N>
  constexpr CFLItemList(const CFLItem (&items)[N]) : m_data(items), m_size(N) {}  // NOLINT: implicit
  constexpr const CFLItem* begin() const { return m_data; }
  constexpr const CFLItem* end() const { return m_data + m_size; }

 private:
  const CFLItem* m_data;
  size_t m_size;
};

// What the stream cannot do is thrown, as every XmlStream operation does;
// the large-message codec catches it.
class CFLRecordItems {
 public:
  // The items of the record as children of the stream's current node.
  static void Write(XmlStream& stream, void* record, CFLItemList items);
  // Reads every item of the current node into the record: numbers from
  // their text (an item without text throws), texts cut to their arrays.
  // A missing item throws.
  static void Read(const XmlStream& stream, void* record, CFLItemList items);

  // Adds the list element under the current node and one entry element per
  // record in order; the stream is back where it was.
  template <class Record>
  static void WriteList(XmlStream& stream, const char* list, const char* entry, std::vector<Record>& records,
                        CFLItemList items) {
    stream.AddNode(list);
    for (Record& record : records) {
      stream.AddNode(entry);
      Write(stream, &record, items);
      stream.PopNode();
    }
    stream.PopNode();
  }
  // Enters the list element (missing: throws) and appends a record per
  // entry element in document order; a list without entries is an empty
  // list. Records read before a failure stay appended.
  template <class Record>
  static void ReadList(XmlStream& stream, const char* list, const char* entry, std::vector<Record>* records,
                       CFLItemList items) {
    stream.EnterNode(list);
    if (stream.HasChild(entry)) {
      stream.EnterNode(entry);
      do {
        Record record{};
        Read(stream, &record, items);
        records->push_back(record);
      } while (stream.NextNode(entry));
      stream.PopNode();
    }
    stream.PopNode();
  }
};
