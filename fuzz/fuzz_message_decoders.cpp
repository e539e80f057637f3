// Every message class's decoder on peer bytes: the factory's choice, then
// the decoder of each class the operation table can build, each followed
// by an encode of what it read.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "protocol/cfl_message.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/cfl_ref.h"

// The XML answer decoders report each parse error on the standard output;
// thousands of them per second would drown the fuzzer's own report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);

  int32_t used = 0;
  CFLRef<CFLMessage> parsed(CFLMessage::ParseMessage(text, length, &used));
  if (parsed) {
    if (used <= 0 || used > length) __builtin_trap();
    parsed->Encode();
  }

  // One row per input keeps each run short; the first byte picks it, and
  // for the rows past 254 a first byte of 255 and the second byte.
  if (size == 0) return 0;
  size_t rowIndex = data[0];
  int32_t skip = 1;
  if (data[0] == 0xFF) {
    if (size < 2) return 0;
    rowIndex = 0xFF + data[1] % (kCFLOperationRowCount - 0xFF);
    skip = 2;
  }
  const CFLOperationEntry& row = CFLOperationTable[rowIndex % kCFLOperationRowCount];
  if (row.createRequest != nullptr) {
    CFLRef<CFLMessage> request(row.createRequest());
    if (request && request->Decode(text + skip, length - skip) > 0) request->Encode();
  }
  if (row.createResponse != nullptr) {
    CFLRef<CFLMessage> response(row.createResponse());
    if (response && response->Decode(text + skip, length - skip) > 0) response->Encode();
  }
  return 0;
}
