// Snapshots: "startSnap" (102) takes one, "TaskStartSnap" (103) schedules a
// series. The store path is only carried. The answer to "startSnap" is the
// framing alone.
#pragma once

#include "protocol/cfl_message_shape.h"

// Asks for a single picture or a series with two separate forms that share camera, store path and
// pixel value; the series adds a begin, an end and an interval. The answers differ too: only the
// task's answer is a result response.
class CFLSnapRequest final : public CFLFormRequest<CFLSnapRequest, 102> {
 public:
  // Starts at 1 while the other numbers start at 0, so an untouched request carries snapType=1.
  uint32_t m_snapType = 1;
  uint32_t m_snapPixel = 0;
  char m_cameraid[64] = {};
  char m_snapStorePath[256] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_snapType>("snapType"),
      CFLFieldOf<&Self::m_snapStorePath>("snapStorePath"),
      CFLFieldOf<&Self::m_snapPixel>("snapPixel"),
  };
};

class CFLSnapResponse final : public CFLFramingResponse<102> {};

class CFLStartSnapTaskRequest final : public CFLFormRequest<CFLStartSnapTaskRequest, 103> {
 public:
  // Listed in kFields like the others, so it is part of the message although no code here uses it.
  uint32_t m_reserved = 0;
  uint32_t m_snapPixel = 0;
  char m_cameraid[64] = {};
  char m_snapStorePath[256] = {};
  // Span and interval all start at 0; a sender has to fill in the three of them to describe a
  // schedule.
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;
  uint32_t m_interval = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_cameraid>("cameraid"),   CFLFieldOf<&Self::m_snapStorePath>("snapStorePath"),
      CFLFieldOf<&Self::m_reserved>("reserved"),   CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),     CFLFieldOf<&Self::m_interval>("interval"),
      CFLFieldOf<&Self::m_snapPixel>("snapPixel"),
  };
};

class CFLStartSnapTaskResponse final : public CFLStrictResultResponse<103> {};
