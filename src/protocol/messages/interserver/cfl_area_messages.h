// Paths, areas and device state: "funModifyPathPlan" (1006),
// "funGetDeviceAreaInfos" (1017), and "funGetDevStat" (322) and
// "funAreasNotify" (1018), whose requests are the framing alone (no
// request target). The 1018 answer keeps the name the platform gave it.
#pragma once

#include "protocol/cfl_message_shape.h"

// Three kinds of message share this header: forms with fields, requests made of framing alone, and
// answers that are either a bare result or an XML document with named fields. Classes with data
// supply a field table to their base, while the others are fully described by the base and the
// operation number.
class CFLModifyPathPlanRequest final : public CFLFormRequest<CFLModifyPathPlanRequest, 1006> {
 public:
  char m_id[64] = {};
  char m_address[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_address>("address"),
  };
};

class CFLModifyPathPlanResponse final : public CFLStrictResultResponse<1006> {};

class CFLGetDeviceAreaInfosRequest final : public CFLFormRequest<CFLGetDeviceAreaInfosRequest, 1017> {
 public:
  char m_devid[64] = {};

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_devid>("devid")};
};

class CFLGetDeviceAreaInfosResponse final : public CFLXmlResponse<CFLGetDeviceAreaInfosResponse, 1017> {
 public:
  // Has the same width as the request's m_devid, so an id that fits the question also fits the
  // answer.
  char m_devid[64] = {};
  // Type and version are texts of up to 1024 bytes, not numbers, so a caller has to interpret
  // their content itself.
  char m_areaType[1024] = {};
  char m_areaVersion[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_devid>("devid", kCFLFieldRequired),
      CFLFieldOf<&Self::m_areaType>("areaType", kCFLFieldRequired),
      CFLFieldOf<&Self::m_areaVersion>("areaVersion", kCFLFieldRequired),
  };
};

class CFLGetDevStateRequest final : public CFLFramingRequest<322> {};
class CFLGetDevStateResponse final : public CFLStrictResultResponse<322> {};

class CFLNotifyAreasRequest final : public CFLFramingRequest<1018> {};
class CFLNotifyAreasReponse final : public CFLStrictResultResponse<1018> {};
