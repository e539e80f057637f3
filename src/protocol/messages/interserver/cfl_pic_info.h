// Stored pictures: "funPicInfo" (1021) saves one picture's information,
// "funDeletePicInfo" (1024) deletes the information of a time span (32-bit
// times here). The file path is only carried, never opened.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLFunSavePicInfoRequest final : public CFLFormRequest<CFLFunSavePicInfoRequest, 1021> {
 public:
  uint32_t m_time = 0;
  char m_id[32] = {};
  uint32_t m_channelno = 0;
  uint32_t m_type = 0;
  uint32_t m_size = 0;
  char m_filePath[256] = {};

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_time>("time"),   CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"), CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_size>("size"),   CFLFieldOf<&Self::m_filePath>("filePath"),
  };
};

class CFLFunSavePicInfoResponse final : public CFLStrictResultResponse<1021> {};

class CFLFunDeletePicInfoRequest final : public CFLFormRequest<CFLFunDeletePicInfoRequest, 1024> {
 public:
  uint32_t m_startTime = 0;
  uint32_t m_endtime = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_startTime>("startTime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
  };
};

class CFLFunDeletePicInfoResponse final : public CFLStrictResultResponse<1024> {};
