// "NotifyReportAlarmClose" (315): an alarm server stops reporting alarms.
// The request's form body is empty; a received one is read and kept whole
// (nothing in it is taken).
#pragma once

#include "protocol/cfl_field_codec.h"
#include "protocol/cfl_message_shape.h"

class CFLNotifyReportAlarmCloseRequest final : public CFLMessageRequest {
 public:
  static constexpr uint32_t kOperation = 315;
  static constexpr uint32_t kAlsoServes = 315;

  CFLNotifyReportAlarmCloseRequest() : CFLMessageRequest(kOperation) {}
  int Encode() override { return CFLFieldCodec::EncodeForm(*this, CFLFieldList()); }
  int Decode(const char* text, int32_t length) override { return DecodeRaw(text, length); }
};

class CFLNotifyReportAlarmCloseResponse final : public CFLStrictResultResponse<315> {};
