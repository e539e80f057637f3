// Every message class's decoder on peer bytes: the factory's choice, then
// the decoder of each class the operation table can build, each followed
// by an encode of what it read.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "protocol/cfl_message.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/cfl_ref.h"
#include "protocol/messages/client/cfl_cu_ivs.h"
#include "protocol/messages/client/cfl_document_answer.h"
#include "protocol/messages/client/cfl_large_message.h"

namespace {

// The answers whose body a client module reads apart: the kept body goes
// through that reader too.
void ReadKeptBody(CFLMessage& answer) {
  const HTTPCommon& http = answer.Http();
  const char* body = reinterpret_cast<const char*>(http.m_body);
  const int32_t length = http.m_bodyLength;
  if (auto* document = dynamic_cast<CFLDocumentAnswer*>(&answer)) {
    CFLDocumentAnswer::DecodeBody(body, document, length);
  } else if (auto* persons = CFLMessageCast<CFLCUQueryPersonCountResponse>(&answer)) {
    CFLCUQueryPersonCountResponse::DecodeBody(body, persons, length);
  } else if (auto* large = dynamic_cast<CFLLargeMessageResponse*>(&answer)) {
    large->DecodeBody(body, length);
  }
}

}  // namespace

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

  // One row per input keeps each run short; the first byte picks it.
  if (size == 0) return 0;
  const CFLOperationEntry& row = CFLOperationTable[data[0] % kCFLOperationRowCount];
  if (row.createRequest != nullptr) {
    CFLRef<CFLMessage> request(row.createRequest());
    if (request && request->Decode(text + 1, length - 1) > 0) request->Encode();
  }
  if (row.createResponse != nullptr) {
    CFLRef<CFLMessage> response(row.createResponse());
    if (response && response->Decode(text + 1, length - 1) > 0) {
      ReadKeptBody(*response);
      response->Encode();
    }
  }
  return 0;
}
