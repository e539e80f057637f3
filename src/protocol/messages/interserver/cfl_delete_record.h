// "deleteRecord" (21): deletes a recorded file; the answer names it back.
#pragma once

#include "protocol/cfl_message_shape.h"

// The request describes a recorded file by ids, handle, disk and file name, and the answer repeats
// most of that description, so the sender can match it to what it asked for.
class CFLDeleteRecordRequest final : public CFLFormRequest<CFLDeleteRecordRequest, 21> {
 public:
  uint32_t m_id = 0;
  // A number in this pair, but a text in CFLLockRecordForm.
  uint32_t m_ssId = 0;
  uint32_t m_handle = 0;
  char m_diskid[1024] = {};
  char m_filename[1024] = {};
  // Not repeated in the answer, so a sender that needs it later must keep its own copy.
  uint32_t m_dbId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),         CFLFieldOf<&Self::m_ssId>("ssId"),
      CFLFieldOf<&Self::m_dbId>("dbId"),     CFLFieldOf<&Self::m_handle>("handle"),
      CFLFieldOf<&Self::m_diskid>("diskid"), CFLFieldOf<&Self::m_filename>("filename"),
      CFLUselessField(),
  };
};

// The repeated members have the request's types and widths, so any value the request holds also
// fits here. All five are marked required.
class CFLDeleteRecordResponse final : public CFLXmlResponse<CFLDeleteRecordResponse, 21> {
 public:
  uint32_t m_id = 0;
  uint32_t m_ssId = 0;
  uint32_t m_handle = 0;
  char m_diskid[1024] = {};
  char m_filename[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id", kCFLFieldRequired),
      CFLFieldOf<&Self::m_ssId>("ssId", kCFLFieldRequired),
      CFLFieldOf<&Self::m_handle>("handle", kCFLFieldRequired),
      CFLFieldOf<&Self::m_diskid>("diskid", kCFLFieldRequired),
      CFLFieldOf<&Self::m_filename>("filename", kCFLFieldRequired),
  };
};
