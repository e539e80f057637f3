// Vehicles on the map: a navigation message with a path plan
// ("cuModifyPathPlan", 1007), a traffic violation ("peccancyAlarm", 1019)
// and a bus device's information ("cuGetBusInfo", 1020).
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"

// A point of a path plan: two tags and its coordinates.
struct CFLPathPoint {
  int8_t m_logi = 0;
  int8_t m_lati = 0;
  double m_longitude = 0;
  double m_latitude = 0;
};

// The start point, five points to pass and five to avoid. Every point of
// both lists is written, in order; reading, the n-th group of a list's
// keys fills its n-th point (each latitude key closes a point), and groups
// past the fifth are dropped.
class CFLCUModifyPathPlanRequest final : public CFLFormRequest<CFLCUModifyPathPlanRequest, 1007> {
 public:
  static constexpr int kPoints = 5;

  char m_id[64] = {};
  char m_phoneNum[16] = {};
  uint32_t m_msgTime = 0;
  char m_msgType[32] = {};
  char m_smsContext[256] = {};
  int8_t m_stLogi = 0;
  int8_t m_stLati = 0;
  double m_stLongitude = 0;
  double m_stLatitude = 0;
  uint32_t m_flag = 0;
  char m_navigationType[16] = {};
  char m_address[32] = {};
  char m_navigationMode[32] = {};
  CFLPathPoint m_pass[kPoints];
  CFLPathPoint m_nopass[kPoints];

  // The scalars, then the pass points' keys, then the no-pass points'.
  static const CFLFieldList kFields;

  int Decode(const char* text, int32_t length) override;
};

class CFLCUModifyPathPlanResponse final : public CFLStrictResultResponse<1007> {};

class CFLPeccancyAlarmRequest final : public CFLFormRequest<CFLPeccancyAlarmRequest, 1019> {
 public:
  uint32_t m_areaId = 0;
  uint32_t m_areaType = 0;
  uint32_t m_currentSpeed = 0;
  uint32_t m_limitSpeed = 0;
  char m_driverId[64] = {};
  char m_id[64] = {};
  uint32_t m_type = 0;
  uint32_t m_alarmTime = 0;
  char m_message[4096] = {};
  uint32_t m_diffSpeed = 0;
  uint32_t m_diffAlarmTime = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_alarmTime>("alarmTime"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_areaId>("areaId"),
      CFLFieldOf<&Self::m_areaType>("areaType"),
      CFLFieldOf<&Self::m_driverId>("driverId"),
      CFLFieldOf<&Self::m_currentSpeed>("currentSpeed"),
      CFLFieldOf<&Self::m_message>("message"),
      CFLFieldOf<&Self::m_diffSpeed>("diffSpeed"),
      CFLFieldOf<&Self::m_diffAlarmTime>("diffAlarmTime"),
      CFLFieldOf<&Self::m_limitSpeed>("limitSpeed"),
  };
};

class CFLPeccancyAlarmResponse final : public CFLStrictResultResponse<1019> {};

class CFLCUGetBusInfoRequest final : public CFLFormRequest<CFLCUGetBusInfoRequest, 1020> {
 public:
  char m_devid[64] = {};
  uint32_t m_type = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_devid>("devid"),
  };
};

// The body is left to whoever reads the answer.
class CFLCUGetBusInfoResponse final : public CFLFramingResponse<1020> {};
