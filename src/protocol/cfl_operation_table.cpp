#include "protocol/cfl_operation_table.h"

#include <array>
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

constexpr uint32_t HashName(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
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

}  // namespace

const CFLOperationEntry* CFLFindOperationByCode(uint32_t code) {
  if (code > kMaxCode || kCodeIndex[code] == kNoRow) return nullptr;
  return &CFLOperationTable[kCodeIndex[code]];
}

const CFLOperationEntry* CFLFindOperationByName(std::string_view name) {
  for (size_t at = HashName(name) & (kNameSlots - 1); kNameIndex[at] != kNoRow; at = (at + 1) & (kNameSlots - 1)) {
    if (kRowKeys[kNameIndex[at]].name == name) return &CFLOperationTable[kNameIndex[at]];
  }
  return nullptr;
}

const char* CFLOperationName(uint32_t code) {
  const CFLOperationEntry* row = CFLFindOperationByCode(code);
  return row != nullptr ? row->name : CFLOperationTable[0].name;
}
