// Every message class's decoder on peer bytes: the factory's choice, then
// the decoder of each class the operation table can build, each followed
// by an encode of what it read.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/d_ref_obj.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_message_shape.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/messages/client/cfl_cu_ivs.h"
#include "protocol/messages/client/cfl_document_answer.h"
#include "protocol/messages/client/cfl_large_message.h"
#include "protocol/messages/client/cfl_report_alarm.h"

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

namespace {
// The table holds more than 256 rows: one byte could not reach the last ones.
constexpr size_t kRowPickBytes = 2;
static_assert(kCFLOperationRowCount <= 65536, "two bytes pick every row");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);

  int32_t used = 0;
  orb::DRef<CFLMessage> parsed(CFLMessage::ParseMessage(text, length, &used));
  if (parsed) {
    if (used <= 0 || used > length) __builtin_trap();
    parsed->Encode();
    // Bodies read apart by the modules, from the bytes the message holds.
    if (auto* report = CFLMessageCast<CFLReportAlarmRequest>(parsed.Get())) {
      const HTTPCommon& http = report->Http();
      report->DecodeBody(reinterpret_cast<const char*>(http.m_body), static_cast<uint32_t>(http.m_bodyLength));
    }
  }

  // One row per input keeps each run short. The first two bytes pick it
  // (little-endian), so that every row of the table can be chosen, not only
  // the first 256.
  if (size < kRowPickBytes) return 0;
  const size_t pick = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
  const CFLOperationEntry& row = CFLOperationTable[pick % kCFLOperationRowCount];
  const char* rest = text + kRowPickBytes;
  const int32_t restLength = length - static_cast<int32_t>(kRowPickBytes);
  if (row.createRequest != nullptr) {
    orb::DRef<CFLMessage> request(row.createRequest());
    if (request && request->Decode(rest, restLength) > 0) request->Encode();
  }
  if (row.createResponse != nullptr) {
    orb::DRef<CFLMessage> response(row.createResponse());
    if (response && response->Decode(rest, restLength) > 0) {
      ReadKeptBody(*response);
      response->Encode();
    }
  }
  return 0;
}
