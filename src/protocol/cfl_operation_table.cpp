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

template <typename T, typename Base>
Base* Create() {
  return new (std::nothrow) T();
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
// table, names into a sorted list for binary search.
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

constexpr std::array<uint16_t, kCFLOperationRowCount - 1> BuildNameIndex() {
  std::array<uint16_t, kCFLOperationRowCount - 1> index{};
  for (size_t i = 0; i < index.size(); ++i) {
    // Insertion sort by name; equal names keep row order.
    const uint16_t row = static_cast<uint16_t>(i + 1);
    size_t j = i;
    while (j > 0 && kRowKeys[row].name < kRowKeys[index[j - 1]].name) {
      index[j] = index[j - 1];
      --j;
    }
    index[j] = row;
  }
  return index;
}
constexpr std::array<uint16_t, kCFLOperationRowCount - 1> kNameIndex = BuildNameIndex();

}  // namespace

const CFLOperationEntry* CFLFindOperationByCode(uint32_t code) {
  if (code > kMaxCode || kCodeIndex[code] == kNoRow) return nullptr;
  return &CFLOperationTable[kCodeIndex[code]];
}

const CFLOperationEntry* CFLFindOperationByName(std::string_view name) {
  size_t low = 0;
  size_t high = kNameIndex.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const std::string_view probe = kRowKeys[kNameIndex[mid]].name;
    if (probe < name) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < kNameIndex.size() && kRowKeys[kNameIndex[low]].name == name) return &CFLOperationTable[kNameIndex[low]];
  return nullptr;
}

const char* CFLOperationName(uint32_t code) {
  const CFLOperationEntry* row = CFLFindOperationByCode(code);
  return row != nullptr ? row->name : CFLOperationTable[0].name;
}
