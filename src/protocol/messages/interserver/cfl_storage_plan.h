// Picture storage plans of a channel: "funPicStoragePlan" (212) starts or
// pauses one, "funUpdateStoragePlan" (214) changes it (its body ends with
// "&"), "funDeleteStoragePlan" (215) deletes it. The plan's times are
// 64-bit here.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLPlanStorageRequest final : public CFLFormRequest<CFLPlanStorageRequest, 212> {
 public:
  char m_id[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_bPause = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_bPause>("bPause"),
  };
};

class CFLPlanStorageResponse final : public CFLStrictResultResponse<212> {};

class CFLUpdatePlanStorageRequest final : public CFLFormRequest<CFLUpdatePlanStorageRequest, 214> {
 public:
  // Peers end the body with "&" after the last pair too.
  static constexpr bool kEndsWithAmpersand = true;
  char m_id[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_planId = 0;
  uint32_t m_enable = 0;
  uint32_t m_type = 0;
  char m_weekday[14] = {};
  uint64_t m_startTime = 0;
  uint64_t m_endtime = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_planId>("planId"),
      CFLFieldOf<&Self::m_enable>("enable"),
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_weekday>("weekday"),
      CFLFieldOf<&Self::m_startTime>("startTime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
  };
};

class CFLUpdatePlanStorageResponse final : public CFLStrictResultResponse<214> {};

class CFLDeletePlanStorageRequest final : public CFLFormRequest<CFLDeletePlanStorageRequest, 215> {
 public:
  char m_id[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_planId = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_planId>("planId"),
  };
};

class CFLDeletePlanStorageResponse final : public CFLStrictResultResponse<215> {};
