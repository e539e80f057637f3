#include "protocol/cfl_operation_table.h"

#include <array>
#include <cstring>
#include <new>
#include <type_traits>

#include "protocol/cfl_message.h"
#include "protocol/cfl_operation_rows.h"
#include "protocol/messages/client/cfl_client_messages.h"
#include "protocol/messages/extended/cfl_extended_messages.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

// Every class the rows name. A class whose header the catalogues above do
// not include stays incomplete here, and its row side gets no creator.
#define CFL_DECLARE_ROW_CLASSES(code, name, Request, Response) \
  class Request;                                               \
  class Response;
CFL_OPERATION_ROWS(CFL_DECLARE_ROW_CLASSES)
#undef CFL_DECLARE_ROW_CLASSES

namespace {

template <typename T, typename = void>
struct IsDefined : std::false_type {};
template <typename T>
struct IsDefined<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

// Default-initialised: the class's own member initializers and the base
// constructors set every field, and the 17 KB text areas are not zeroed
// for nothing.
template <typename T, typename Base>
Base* Create() {
  return new (std::nothrow) T;
}

// The creator of a row side: checks at compile time that the class is of
// the right side and carries the row's code (a shared response class may
// serve a second row).
template <typename T, typename Base, uint32_t kCode>
constexpr Base* (*CreatorOf())() {
  if constexpr (IsDefined<T>::value) {
    static_assert(std::is_base_of_v<Base, T>, "a row's class is of the wrong side");
    static_assert(T::kOperation == kCode || T::kAlsoServes == kCode, "a class does not carry its row's code");
    return &Create<T, Base>;
  } else {
    return nullptr;
  }
}

}  // namespace

const CFLOperationEntry CFLOperationTable[kCFLOperationRowCount] = {
#define CFL_TABLE_ROW(code, name, Request, Response)                         \
  {code, name, CreatorOf<Request, CFLMessageRequest, code>(),               \
   CreatorOf<Response, CFLMessageResponse, code>()},
    CFL_OPERATION_ROWS(CFL_TABLE_ROW)
#undef CFL_TABLE_ROW
};

namespace {

// The lookups index the rows once, at compile time: codes into a direct
// table, names into a hash table.
struct RowKey {
  uint32_t code;
  std::string_view name;
};

constexpr RowKey kRowKeys[] = {
#define CFL_ROW_KEY(code, name, Request, Response) {code, name},
    CFL_OPERATION_ROWS(CFL_ROW_KEY)
#undef CFL_ROW_KEY
};
static_assert(sizeof(kRowKeys) / sizeof(kRowKeys[0]) == kCFLOperationRowCount, "the table has 281 rows");

constexpr uint32_t MaxCode() {
  uint32_t max = 0;
  for (const RowKey& key : kRowKeys) max = key.code > max ? key.code : max;
  return max;
}
constexpr uint32_t kMaxCode = MaxCode();
constexpr uint16_t kNoRow = 0xFFFF;

constexpr std::array<uint16_t, kMaxCode + 1> BuildCodeIndex() {
  std::array<uint16_t, kMaxCode + 1> index{};
  for (auto& slot : index) slot = kNoRow;
  // Rows 1 to 280 in order: the first row of a code wins.
  for (size_t row = kCFLOperationRowCount - 1; row >= 1; --row) index[kRowKeys[row].code] = static_cast<uint16_t>(row);
  return index;
}
constexpr std::array<uint16_t, kMaxCode + 1> kCodeIndex = BuildCodeIndex();

// Names hash into an open-addressed table of twice or more the row count.
constexpr size_t kNameSlots = 1024;

// The hash mixes the length with the first and the last four bytes of the
// name (the bytes there for a shorter one), little-endian: the names differ
// enough there for short probes, and unlike a hash over every byte it is
// not a chain of multiplications as long as the name.
constexpr uint32_t Mix(uint32_t first, uint32_t last, size_t size) {
  uint32_t hash = first * 0x9E3779B1u ^ last * 0x85EBCA6Bu ^ static_cast<uint32_t>(size) * 0xC2B2AE35u;
  hash ^= hash >> 15;
  hash *= 0x2C1B3C6Du;
  return hash ^ (hash >> 12);
}

constexpr uint32_t WordAt(std::string_view name, size_t at) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4 && at + i < name.size(); ++i) word |= uint32_t(static_cast<uint8_t>(name[at + i])) << (8 * i);
  return word;
}

// For building the index.
constexpr uint32_t HashName(std::string_view name) {
  const size_t size = name.size();
  return Mix(WordAt(name, 0), WordAt(name, size > 4 ? size - 4 : 0), size);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lookup reads words as the index was built");

// The same at run time, with two loads for a name of four bytes or more.
uint32_t HashNameNow(std::string_view name) {
  const size_t size = name.size();
  if (size < 4) return HashName(name);
  uint32_t first;
  uint32_t last;
  std::memcpy(&first, name.data(), 4);
  std::memcpy(&last, name.data() + size - 4, 4);
  return Mix(first, last, size);
}

constexpr std::array<uint16_t, kNameSlots> BuildNameIndex() {
  std::array<uint16_t, kNameSlots> slots{};
  for (auto& slot : slots) slot = kNoRow;
  for (size_t row = 1; row < kCFLOperationRowCount; ++row) {
    size_t at = HashName(kRowKeys[row].name) & (kNameSlots - 1);
    while (slots[at] != kNoRow) at = (at + 1) & (kNameSlots - 1);
    slots[at] = static_cast<uint16_t>(row);
  }
  return slots;
}
constexpr std::array<uint16_t, kNameSlots> kNameIndex = BuildNameIndex();

// The longest run of slots a lookup of a listed name walks.
constexpr size_t LongestProbe() {
  size_t longest = 0;
  for (size_t row = 1; row < kCFLOperationRowCount; ++row) {
    size_t probe = 1;
    for (size_t at = HashName(kRowKeys[row].name) & (kNameSlots - 1); kNameIndex[at] != row;
         at = (at + 1) & (kNameSlots - 1)) {
      ++probe;
    }
    longest = probe > longest ? probe : longest;
  }
  return longest;
}
static_assert(LongestProbe() <= 4, "the name hash spreads the rows");

}  // namespace

const CFLOperationEntry* CFLFindOperationByCode(uint32_t code) {
  if (code > kMaxCode || kCodeIndex[code] == kNoRow) return nullptr;
  return &CFLOperationTable[kCodeIndex[code]];
}

const CFLOperationEntry* CFLFindOperationByName(std::string_view name) {
  for (size_t at = HashNameNow(name) & (kNameSlots - 1); kNameIndex[at] != kNoRow; at = (at + 1) & (kNameSlots - 1)) {
    const std::string_view row = kRowKeys[kNameIndex[at]].name;
    if (row.size() == name.size() && std::memcmp(row.data(), name.data(), name.size()) == 0) {
      return &CFLOperationTable[kNameIndex[at]];
    }
  }
  return nullptr;
}

const char* CFLOperationName(uint32_t code) {
  const CFLOperationEntry* row = CFLFindOperationByCode(code);
  return row != nullptr ? row->name : CFLOperationTable[0].name;
}
