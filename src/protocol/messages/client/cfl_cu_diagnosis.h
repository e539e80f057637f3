// Video quality diagnosis: finding a diagnosis, counting and paging its
// results (closed by "cuStopQueryDiagInfo"), and the real-time alarm. The
// answers' bodies stay raw.
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"

// "cuQueryDiagId" (325).
class CFLCUQueryDiagnosisIdRequest final : public CFLFormRequest<CFLCUQueryDiagnosisIdRequest, 325> {
 public:
  char m_id[64] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUQueryDiagnosisIdResponse final : public CFLFramingResponse<325> {};

// "cuQueryDiagCount" (326): every channel until one is named.
class CFLCUQueryDiagnosisCountRequest final : public CFLFormRequest<CFLCUQueryDiagnosisCountRequest, 326> {
 public:
  char m_id[64] = {};
  uint32_t m_diagnosisId = 0;
  char m_diagDeviceId[260] = {};
  uint32_t m_startTime = 0;
  uint32_t m_endtime = 0;
  uint32_t m_channelno = 0xFFFFFFFFu;
  char m_diagType[260] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_diagnosisId>("diagnosisId"),
      CFLFieldOf<&Self::m_diagDeviceId>("diagDeviceId"),
      CFLFieldOf<&Self::m_startTime>("startTime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_diagType>("diagType"),
  };
};

class CFLCUQueryDiagnosisCountResponse final : public CFLFramingResponse<326> {};

// "cuQueryDiagInfo" (327): a page of results.
class CFLCUQueryDiagnosisInfoRequest final : public CFLFormRequest<CFLCUQueryDiagnosisInfoRequest, 327> {
 public:
  char m_id[32] = {};
  uint32_t m_count = 0;
  uint32_t m_beginNum = 0;
  char m_diagType[260] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_count>("count"),
      CFLFieldOf<&Self::m_beginNum>("beginNum"),
      CFLFieldOf<&Self::m_diagType>("diagType"),
  };
};

class CFLCUQueryDiagnosisInfoResponse final : public CFLFramingResponse<327> {};

// "cuRealVideoDiagAlarm" (332): the framing only.
class CFLCURealVideoDiagnosisAlarmRequest final : public CFLFramingRequest<332> {};

class CFLCURealVideoDiagnosisAlarmResponse final : public CFLStrictResultResponse<332> {};
