// The checkpoint server's one-number notices: "funPtsWorkNotify" (206),
// "funSurveyComplete" (208) and "funRegDevComplete" (216). Each form is a
// single pair that ends in "&".
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLFUNPtsWorkNotifyRequest final : public CFLFormRequest<CFLFUNPtsWorkNotifyRequest, 206> {
 public:
  uint32_t m_workNotify = 0;

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_workNotify>("workNotify")};
};

class CFLFUNPtsWorkNotifyResponse final : public CFLStrictResultResponse<206> {};

class CFLFUNSurveyCompleteRequest final : public CFLFormRequest<CFLFUNSurveyCompleteRequest, 208> {
 public:
  uint32_t m_surComplete = 0;

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_surComplete>("surComplete")};
};

class CFLFUNSurveyCompleteResponse final : public CFLStrictResultResponse<208> {};

class CFLFUNRegDevCompleteRequest final : public CFLFormRequest<CFLFUNRegDevCompleteRequest, 216> {
 public:
  uint32_t m_complete = 0;

  static constexpr bool kEndsWithAmpersand = true;
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_complete>("complete")};
};

class CFLFUNRegDevCompleteResponse final : public CFLStrictResultResponse<216> {};
