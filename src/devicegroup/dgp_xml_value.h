// Value forms of the device-group document: how numbers, rights masks and
// unit sub-types are read from attribute texts and written back, and a
// one-pass attribute reader for the element classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace DGP {

// A signed 32-bit decimal read as strtol/atoi read base 10 on Windows:
// leading white space and one sign, digits up to the first other character,
// no digits give 0, and values outside the 32-bit range saturate. Never
// pugixml's own readers, which also take "0x" forms. end bounds the text
// (nullptr: up to the NUL).
int32_t ReadInt32(const char* text, const char* end = nullptr);

// A rights mask in base-2 digits, most significant first, read up to the
// first character that is neither '0' nor '1' (so a leading '-' or blank
// gives 0); more than 64 significant digits saturate to all ones.
uint64_t ReadRights(const char* text);

// A number attribute (null when absent) sets its field only when present.
inline void ReadIntIfPresent(const char* value, int32_t& field) {
  if (value != nullptr) field = ReadInt32(value);
}

// Room for the longest rights text and its NUL.
constexpr size_t kRightsTextSize = 65;
// The mask in base 2 without leading zeros ("0" for 0) into buf; returns buf.
const char* FormatRights(uint64_t mask, char (&buf)[kRightsTextSize]);

// The encoder unit's "subType": "0" reads 1, "1" reads 2, anything else (or
// no attribute) 1; 1 is written "0", any other number "1".
int32_t ReadEncSubType(const char* text);
const char* EncSubTypeText(int32_t sub_type);
// The decoder unit's "subType": "2" reads 2, "1" reads 1, anything else (or
// no attribute) 0; 2 is written "2", any other number "1".
int32_t ReadDecSubType(const char* text);
const char* DecSubTypeText(int32_t sub_type);

// Names are short: compared in line rather than through strcmp.
inline bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The value of the first attribute of that name, "" when there is none.
inline const char* AttrValue(const pugi::xml_node& element, const char* name) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (SameName(a.name(), name)) return a.value();
  }
  return "";
}

// The attribute names one element class reads, looked up in one pass over an
// element's attributes: documents carry the attributes in the writer's order,
// so the next expected name is tried first, then only the names that start
// with the same character. At most 64 ASCII names.
class AttrTable {
 public:
  template <size_t N>
  constexpr explicit AttrTable(const char* const (&names)[N])
      : m_names(names), m_count(N), m_byFirst{} {
    static_assert(N <= 64, "seen-mask is 64 bits");
    for (size_t i = 0; i < N; ++i) {
      m_byFirst[static_cast<unsigned char>(names[i][0]) & kFirstMask] |= uint64_t{1} << i;
    }
  }

  // Calls apply(index, value) once per name of the table that the element
  // carries, for its first occurrence, in document order.
  template <class Apply>
  void Read(const pugi::xml_node& element, Apply&& apply) const {
    uint64_t seen = 0;
    size_t hint = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      const int index = Find(a.name(), hint, seen);
      if (index < 0) continue;
      hint = static_cast<size_t>(index) + 1;
      seen |= uint64_t{1} << index;
      apply(index, a.value());
    }
  }

  const char* Name(int index) const { return m_names[index]; }
  int Count() const { return static_cast<int>(m_count); }

 private:
  static constexpr size_t kFirstMask = 0x7F;

  // The index of name among the names not yet seen, or -1.
  int Find(const char* name, size_t hint, uint64_t seen) const {
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (first > kFirstMask) return -1;
    uint64_t candidates = m_byFirst[first] & ~seen;
    if (hint < m_count && ((candidates >> hint) & 1) != 0 && SameName(name, m_names[hint])) {
      return static_cast<int>(hint);
    }
    while (candidates != 0) {
      const int index = __builtin_ctzll(candidates);
      if (SameName(name, m_names[index])) return index;
      candidates &= candidates - 1;
    }
    return -1;
  }

  const char* const* m_names;
  size_t m_count;
  // Names by their first character: bit i for m_names[i].
  uint64_t m_byFirst[kFirstMask + 1];
};

// Writers of the document's value forms, in the order the callers append.
void AppendText(pugi::xml_node& element, const char* name, std::string_view value);
void AppendInt(pugi::xml_node& element, const char* name, int32_t value);
void AppendRights(pugi::xml_node& element, const char* name, uint64_t mask);

}  // namespace DGP
