// Storage details: "getBlockInfo" (344) and "getDevStream" (345) ask, and
// "devStreamNotify" (346) announces; the documents are the senders'.
#pragma once

#include "protocol/messages/interserver/cfl_storage_server_shapes.h"

// Only the block query has fields of its own, a stream, a time span and a disk; the other messages
// take their whole behaviour from the base they name.
class CFLGetBlockInfoRequest final : public CFLFormRequest<CFLGetBlockInfoRequest, 344> {
 public:
  uint32_t m_streamid = 0;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  // Disk ids have different widths across messages: 128 bytes here, 1024 in CFLDeleteRecordRequest
  // and 32 in CFLLockRecordForm.
  char m_diskid[128] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_streamid>("streamid"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_diskid>("diskid"),
  };
};

class CFLGetBlockInfoResponse final : public CFLPresetXmlResponse<344> {};

class CFLGetDevStreamInfoRequest final : public CFLXmlResultRequest<345> {};
class CFLGetDevStreamInfoResponse final : public CFLPresetXmlResponse<345> {};

// The encoder and the decoder are chosen as template arguments. No member is declared for the
// document, so a receiver must look for it in the message body.
class CFLDevStreamInfoNotifyRequest final
    : public CFLRoutineRequest<346, &CFLMessageRequest::EncodePresetBody, &CFLMessage::DecodeFramingOnly> {};
class CFLDevStreamInfoNotifyResponse final : public CFLStrictResultResponse<346> {};
