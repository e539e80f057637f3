// The operation table: the vocabulary and the message factory of the
// platform protocol. Row 0, "invalidOperation", holds the fallback classes
// and is never matched; the lookups search rows 1 to 280 only. The table is
// constant and read from any thread without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CFLMessageRequest;
class CFLMessageResponse;

struct CFLOperationEntry {
  uint32_t code;
  const char* name;
  // Build a new, empty message of the row's class (count 0, operation code
  // set, request method POST); null when no memory could be obtained, and
  // null for a side whose class is not part of the library yet.
  CFLMessageRequest* (*createRequest)();
  CFLMessageResponse* (*createResponse)();
};

constexpr size_t kCFLOperationRowCount = 281;
constexpr uint32_t kCFLInvalidOperation = 0;

extern const CFLOperationEntry CFLOperationTable[kCFLOperationRowCount];

// The row among 1 to 280 carrying the code; null when none does.
const CFLOperationEntry* CFLFindOperationByCode(uint32_t code);
// The row among 1 to 280 whose name equals the text exactly (case counts);
// null when none does.
const CFLOperationEntry* CFLFindOperationByName(std::string_view name);
// The name of the code, "invalidOperation" when no searched row has it.
const char* CFLOperationName(uint32_t code);
