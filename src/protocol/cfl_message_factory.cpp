/*
 * Turns an operation code, or a frame whose head is already scanned, into a message object by way
 * of the creators in the operation table. Build picks the creator by the frame's side and
 * operation and falls back to the table's first row. It then lends the frame's scan results to the
 * embedded text for one decode. The outcome is checked against the frame before the caller gets
 * the message.
 */
#include "protocol/cfl_message_factory.h"

#include "protocol/cfl_asynch_header.h"
#include "protocol/cfl_frame.h"
#include "protocol/cfl_message.h"
#include "protocol/cfl_operation_table.h"
#include "protocol/cfl_result.h"
#include "protocol/http_common.h"

CFLMessageRequest* CFLMessageFactory::CreateRequest(uint32_t code) {
  const CFLOperationEntry* row = CFLFindOperationByCode(code);
  return row != nullptr && row->createRequest != nullptr ? row->createRequest() : nullptr;
}

CFLMessageResponse* CFLMessageFactory::CreateResponse(uint32_t code) {
  const CFLOperationEntry* row = CFLFindOperationByCode(code);
  return row != nullptr && row->createResponse != nullptr ? row->createResponse() : nullptr;
}

CFLMessage* CFLMessageFactory::Build(const char* text, int32_t length, const CFLFrame& frame, int32_t* used,
                                     bool framingOnly) {
  CFLMessage* message = nullptr;
  if (frame.isResponse) {
    message = CreateResponse(frame.operation);
  } else {
    message = CreateRequest(frame.operation);
  }
  // Remembered because the first row's class is not tied to the frame's operation: the operation
  // check below is skipped for it and its code is overwritten.
  const bool fallback = message == nullptr;
  if (fallback) {
    const CFLOperationEntry& row0 = CFLOperationTable[0];
    if (frame.isResponse) {
      message = row0.createResponse != nullptr ? static_cast<CFLMessage*>(row0.createResponse()) : nullptr;
    } else {
      message = row0.createRequest != nullptr ? static_cast<CFLMessage*>(row0.createRequest()) : nullptr;
    }
  }
  // Stays the result when no creator yields an object, so *used still reports a failure.
  int32_t result = kCFLFailed;
  if (message != nullptr) {
    // The decode reads the head from the frame's line list, and takes the
    // correlation line the frame read (the class's embedded text hands
    // every correlation line to ParseAsynchHeader, which no class
    // replaces) without reading it again.
    struct ReadCorrelation {
      CFLMessage* message;
      const CFLAsynchHeader* header;
    } read{message, &frame.correlation};
    HTTPCommon::FramedHead framed;
    framed.lines = &frame.lines;
    framed.lengthLine = frame.lengthLine;
    framed.contentLength = frame.contentLength;
    framed.typeLine = frame.typeLine;
    framed.readLine = frame.correlationLine;
    framed.takeReadLine = [](void* context) {
      const ReadCorrelation& taken = *static_cast<const ReadCorrelation*>(context);
      taken.message->ApplyAsynchHeader(*taken.header);
    };
    framed.context = &read;
    HTTPCommon& http = message->Http();
    http.m_framed = &framed;
    result = framingOnly ? message->DecodeFramingOnly(text, length) : message->Decode(text, length);
    // framed and read are locals of this block, so the pointer must not outlive the decode.
    http.m_framed = nullptr;
    // A positive byte count alone is not enough: if the frame says operation 43 and the decoded
    // message holds 42, a result of 300 becomes kCFLFailed.
    if (result > 0 && (message->Http().m_contentLength != frame.contentLength ||
                       (!fallback && message->m_operation != frame.operation))) {
      result = kCFLFailed;
    }
    if (result > 0 && fallback) message->m_operation = kCFLInvalidOperation;
    // Zero counts as refusal too. The code itself is kept, so a -2 from DecodeFramingOnly (body
    // still short) reaches the caller through *used.
    if (result <= 0) {
      message->Release();
      message = nullptr;
    }
  }
  if (used != nullptr) *used = result;
  return message;
}
