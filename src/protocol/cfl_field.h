// Field descriptors of the protocol message classes: the wire key of a
// field, its kind and width, and where it lives in the message. A class
// lists its fields once, in wire order, and the shared form and XML codecs
// walk that list (see cfl_message_shape.h for how a class is declared).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <string>
#include <type_traits>

#include "base/d_str.h"

class CFLMessage;

// How a field travels. Form and XML bodies write numbers in decimal:
// unsigned kinds "%u"; kI32 "%d"; kI8 and kI16 widened with their sign and
// written "%u" (-1 travels as 4294967295 and reads back to the same low
// bits); kU64 "%llu" and kI64 "%lld"; kTime (64-bit seconds) as its low 32
// bits "%u"; floats "%f"; texts unchanged. Readers take every integer kind
// through the 32-bit (64-bit for kU64 and kI64) unsigned conversion and keep
// the field's low bits; kTime reads into the low 32 bits, high bits 0.
// Growable texts (kDStr, kString) travel and are read whole: only the body's
// size bounds them.
enum class CFLFieldKind : uint8_t {
  kText,
  kU8,
  kU16,
  kU32,
  kU64,
  kI8,
  kI16,
  kI32,
  kI64,
  kTime,
  kFloat,
  kDouble,
  kDStr,    // orb::DStr
  kString,  // std::string
};

// XML readers: a missing element makes the decode fail (-1). Without it the
// element is optional and its field keeps its value.
constexpr uint8_t kCFLFieldRequired = 1;
// Form writers: an empty text is not written at all (no pair).
constexpr uint8_t kCFLFieldOmitEmpty = 2;
// Form readers: the value must be decimal digits within the field's width;
// anything else fails the reading before any field is stored. For values
// that must never silently read as 0 (the clock values of time messages).
constexpr uint8_t kCFLFieldStrictNumber = 4;
// Form readers: a key missing from the body clears the field (0 or empty)
// instead of leaving it as it was.
constexpr uint8_t kCFLFieldClearWhenAbsent = 8;

struct CFLField {
  const char* key;  // a literal: the wire key or element name
  CFLFieldKind kind;
  uint8_t flags;
  // Bytes of a text field's array (the NUL included); 0 for numbers.
  uint32_t size;
  // The field inside a message of the declaring class.
  void* (*at)(CFLMessage&);
  // Readers keep at most this many characters of a fixed text (0: size - 1).
  uint32_t keep = 0;

  constexpr bool IsRequired() const { return (flags & kCFLFieldRequired) != 0; }
};

// A view of a class's field table.
class CFLFieldList {
 public:
  constexpr CFLFieldList() = default;
  template <size_t N>
  constexpr CFLFieldList(const CFLField (&fields)[N]) : m_data(fields), m_size(N) {}  // NOLINT: implicit
  template <size_t N>
  constexpr CFLFieldList(const std::array<CFLField, N>& fields)  // NOLINT: implicit
      : m_data(fields.data()), m_size(N) {}

  constexpr const CFLField* begin() const { return m_data; }
  constexpr const CFLField* end() const { return m_data + m_size; }
  constexpr size_t size() const { return m_size; }

 private:
  const CFLField* m_data = nullptr;
  size_t m_size = 0;
};

namespace cfl_field_detail {

template <typename T>
struct MemberTraits;
template <typename C, typename T>
struct MemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};

template <typename T>
struct KindOf;
template <> struct KindOf<uint8_t> { static constexpr CFLFieldKind kKind = CFLFieldKind::kU8; };
template <> struct KindOf<uint16_t> { static constexpr CFLFieldKind kKind = CFLFieldKind::kU16; };
template <> struct KindOf<uint32_t> { static constexpr CFLFieldKind kKind = CFLFieldKind::kU32; };
template <> struct KindOf<uint64_t> { static constexpr CFLFieldKind kKind = CFLFieldKind::kU64; };
template <> struct KindOf<int8_t> { static constexpr CFLFieldKind kKind = CFLFieldKind::kI8; };
template <> struct KindOf<int16_t> { static constexpr CFLFieldKind kKind = CFLFieldKind::kI16; };
template <> struct KindOf<int32_t> { static constexpr CFLFieldKind kKind = CFLFieldKind::kI32; };
template <> struct KindOf<int64_t> { static constexpr CFLFieldKind kKind = CFLFieldKind::kI64; };
template <> struct KindOf<float> { static constexpr CFLFieldKind kKind = CFLFieldKind::kFloat; };
template <> struct KindOf<double> { static constexpr CFLFieldKind kKind = CFLFieldKind::kDouble; };
template <size_t N> struct KindOf<char[N]> { static constexpr CFLFieldKind kKind = CFLFieldKind::kText; };
template <> struct KindOf<orb::DStr> { static constexpr CFLFieldKind kKind = CFLFieldKind::kDStr; };
template <> struct KindOf<std::string> { static constexpr CFLFieldKind kKind = CFLFieldKind::kString; };

template <auto Member>
void* At(CFLMessage& message) {
  using Class = typename MemberTraits<decltype(Member)>::Class;
  return &(static_cast<Class&>(message).*Member);
}

}  // namespace cfl_field_detail

// The descriptor of one member: CFLFieldOf<&Self::m_id>("id"). Kind and
// width come from the member's type (char[N], u8..u64, i8..i64, float,
// double, orb::DStr, std::string).
template <auto Member>
constexpr CFLField CFLFieldOf(const char* key, uint8_t flags = 0) {
  using Type = typename cfl_field_detail::MemberTraits<decltype(Member)>::Type;
  constexpr CFLFieldKind kind = cfl_field_detail::KindOf<Type>::kKind;
  return CFLField{key, kind, flags, kind == CFLFieldKind::kText ? static_cast<uint32_t>(sizeof(Type)) : 0u,
                  &cfl_field_detail::At<Member>, 0u};
}

// A 64-bit seconds count of which only the low 32 bits travel.
template <auto Member>
constexpr CFLField CFLTimeFieldOf(const char* key, uint8_t flags = 0) {
  using Type = typename cfl_field_detail::MemberTraits<decltype(Member)>::Type;
  static_assert(std::is_same_v<Type, int64_t> || std::is_same_v<Type, uint64_t>, "a time field is 64-bit");
  return CFLField{key, CFLFieldKind::kTime, flags, 0u, &cfl_field_detail::At<Member>, 0u};
}

// A fixed text of which readers keep only the first Keep characters, though
// a writer may send the whole array.
template <auto Member, uint32_t Keep>
constexpr CFLField CFLCutTextFieldOf(const char* key, uint8_t flags = 0) {
  using Type = typename cfl_field_detail::MemberTraits<decltype(Member)>::Type;
  static_assert(cfl_field_detail::KindOf<Type>::kKind == CFLFieldKind::kText, "a cut field is a fixed text");
  static_assert(Keep > 0 && Keep < sizeof(Type), "a cut field keeps less than its array");
  return CFLField{key, CFLFieldKind::kText, flags, static_cast<uint32_t>(sizeof(Type)), &cfl_field_detail::At<Member>,
                  Keep};
}

// One table of several, in order: for classes whose form puts a shared run
// of fields (declared once in a base) between their own.
//   static constexpr auto kFields = CFLJoinFields(kHead, kShared, kTail);
template <size_t... N>
constexpr std::array<CFLField, (N + ...)> CFLJoinFields(const CFLField (&... parts)[N]) {
  std::array<CFLField, (N + ...)> joined{};
  size_t at = 0;
  auto append = [&](const CFLField* part, size_t size) {
    for (size_t i = 0; i < size; ++i) joined[at++] = part[i];
  };
  (append(parts, N), ...);
  return joined;
}
