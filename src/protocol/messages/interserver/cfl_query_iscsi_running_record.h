// "queryIscsiRunningRecord" (343): the recordings running on a channel of
// network storage. The answer is a document of its own:
//   <ISCSI count="N"><ISCSIList devid=".." channelno=".." .../>...</ISCSI>
// "count" is what the sender announces, not derived from the entries.
#pragma once

#include <vector>

#include "protocol/cfl_message_shape.h"

class CFLQueryIscsiRunningRecordRequest final : public CFLFormRequest<CFLQueryIscsiRunningRecordRequest, 343> {
 public:
  char m_id[64] = {};
  uint16_t m_channelno = 0;
  uint16_t m_streamtype = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_streamtype>("streamtype"),
  };
};

struct IscsiRunningRecord {
  char devid[64] = {};
  uint16_t channelno = 0;
  uint16_t streamtype = 0;
  uint32_t streamid = 0;
  uint32_t begintime = 0;
  uint32_t endtime = 0;
  char diskuuid[128] = {};
  char filename[256] = {};
  uint32_t totalsize = 0;
};

class CFLQueryIscsiRunningRecordResponse final : public CFLMessageResponse {
 public:
  static constexpr uint32_t kOperation = 343;
  static constexpr uint32_t kAlsoServes = 343;

  CFLQueryIscsiRunningRecordResponse() : CFLMessageResponse(kOperation) {}

  int32_t m_count = 0;
  std::vector<IscsiRunningRecord> m_records;

  // The document, content type 1. 0; -1 when it cannot be built or does
  // not fit in the body (a cut document would read as another list).
  int Encode() override;
  // Framing and a complete body, then the document: "count" and every
  // entry, appended to the list. -1 for a body that is not such a document
  // or an entry lacking an attribute (the entries before it stay); else
  // the bytes used.
  int Decode(const char* text, int32_t length) override;
};
