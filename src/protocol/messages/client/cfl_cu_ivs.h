// Intelligent video analysis with a device server: a channel's analysis
// rule, a person-count query (start, read pages, stop), a channel's
// current person numbers, and the analysis alarms and their pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/cfl_message_shape.h"

// "cuGetIVSRule" (148): the answer's body, the rule, stays raw.
class CFLCUGetIVSRuleRequest final : public CFLFormRequest<CFLCUGetIVSRuleRequest, 148> {
 public:
  char m_id[64] = {};
  uint32_t m_channelnum = 0;
  uint32_t m_clientid = 0;
  char m_ruleName[64] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelnum>("channelnum"),
      CFLFieldOf<&Self::m_clientid>("clientid"),
      CFLFieldOf<&Self::m_ruleName>("ruleName"),
  };
};

class CFLCUGetIVSRuleResponse final : public CFLFramingResponse<148> {};

// "cuStartQPersonCount" (329).
class CFLCUStartQueryPersonCountRequest final : public CFLFormRequest<CFLCUStartQueryPersonCountRequest, 329> {
 public:
  char m_id[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_startTime = 0;
  uint32_t m_endtime = 0;
  uint32_t m_granularity = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_startTime>("startTime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_granularity>("granularity"),
  };
};

class CFLCUStartQueryPersonCountResponse final : public CFLXmlResponse<CFLCUStartQueryPersonCountResponse, 329> {
 public:
  uint32_t m_count = 0;
  uint32_t m_querySession = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_count>("count", kCFLFieldRequired),
      CFLFieldOf<&Self::m_querySession>("querySession", kCFLFieldRequired),
  };
};

// "cuQPersonCount" (330): one page of a running query. The answer's body,
// a "PersonInfo" document, is read by DecodeBody.
class CFLCUQueryPersonCountRequest final : public CFLFormRequest<CFLCUQueryPersonCountRequest, 330> {
 public:
  char m_id[64] = {};
  uint32_t m_querySession = 0;
  uint32_t m_beginNum = 0;
  uint32_t m_count = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_querySession>("querySession"),
      CFLFieldOf<&Self::m_beginNum>("beginNum"),
      CFLFieldOf<&Self::m_count>("count"),
  };
};

// One row of a person count.
struct CFLPersonCount {
  int32_t m_channel = 0;
  char m_ruleName[64] = {};
  uint32_t m_startTime = 0;
  uint32_t m_endTime = 0;
  int32_t m_enteredSubTotal = 0;
  int32_t m_exitedSubtotal = 0;
  int32_t m_avgInside = 0;
  int32_t m_maxInside = 0;
};

class CFLCUQueryPersonCountResponse final : public CFLFramingResponse<330> {
 public:
  std::vector<CFLPersonCount> m_personList;

  // Fills the answer's list from the first length bytes of text (no NUL
  // needed): <PersonInfo count="n"><Person channel=".." .../>...</PersonInfo>,
  // one row per "Person" element when count is above 0, every attribute
  // required. 0; -1 for a null text or answer or a length of 0 or less (the
  // list untouched); -2 when the document cannot be read as one (printed
  // "decode failed, err=%s.\n"); -3 on any other failure ("decode
  // failed.\n"). Rows read before a failure stay in the list.
  static int DecodeBody(const char* text, CFLCUQueryPersonCountResponse* answer, int length);
};

// "cuStopQPersonCount" (331).
class CFLCUStopQueryPersonCountRequest final : public CFLFormRequest<CFLCUStopQueryPersonCountRequest, 331> {
 public:
  char m_id[64] = {};
  uint32_t m_querySession = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_querySession>("querySession"),
  };
};

class CFLCUStopQueryPersonCountResponse final : public CFLStrictResultResponse<331> {};

// "cuQueryRersons" (155): a channel's current person numbers.
class CFLCUQueryPersonsRequest final : public CFLFormRequest<CFLCUQueryPersonsRequest, 155> {
 public:
  char m_devid[64] = {};
  uint32_t m_channelno = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_devid>("devid"),
  };
};

class CFLCUQueryPersonsResponse final : public CFLWaitingXmlResponse<CFLCUQueryPersonsResponse, 155> {
 public:
  char m_devid[64] = {};
  uint32_t m_channelno = 0;
  uint32_t m_duenum = 0;
  uint32_t m_currentnum = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_devid>("devid", kCFLFieldRequired),
      CFLFieldOf<&Self::m_channelno>("channelno", kCFLFieldRequired),
      CFLFieldOf<&Self::m_duenum>("duenum", kCFLFieldRequired),
      CFLFieldOf<&Self::m_currentnum>("currentnum", kCFLFieldRequired),
  };
};

// "cuGetIVSAlarmPic" (152): the answer's body, the picture, stays raw.
class CFLGetIvsAlarmPicRequest final : public CFLFormRequest<CFLGetIvsAlarmPicRequest, 152> {
 public:
  char m_DeviceID[64] = {};
  char m_url[1024] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_DeviceID>("DeviceID"),
      CFLFieldOf<&Self::m_url>("url"),
  };
};

class CFLGetIvsAlarmPicResponse final : public CFLFramingResponse<152> {};

// "cuIVSAlarm" (149) and "cuIVSAlarmPic" (151): raw bodies both ways.
class CFLIvsAlarmRequest final : public CFLFramingRequest<149> {};

class CFLIvsAlarmResponse final
    : public CFLRoutineResponse<149, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeRaw> {};

class CFLIvsAlarmPicRequest final : public CFLFramingRequest<151> {};

class CFLIvsAlarmPicResponse final
    : public CFLRoutineResponse<151, &CFLMessage::EncodeFramingOnly, &CFLMessage::DecodeRaw> {};
