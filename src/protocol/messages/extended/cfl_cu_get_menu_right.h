// "getMenuRight" (2015): the menus a user may open, as a list of type
// numbers. An answer that is not XML reads as no menus at all.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/cfl_message_shape.h"

class CFLCUGetMenuRightRequest final : public CFLFormRequest<CFLCUGetMenuRightRequest, 2015> {
 public:
  char m_userId[128] = {};  // the user's number in decimal

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_userId>("userId")};
};

class CFLCUGetMenuRightResponse final : public CFLMessageResponse {
 public:
  static constexpr uint32_t kOperation = 2015;
  static constexpr uint32_t kAlsoServes = 2015;

  CFLCUGetMenuRightResponse() : CFLMessageResponse(kOperation) {}

  std::vector<int32_t> m_types;

  // The "body" document with one "type" element per entry (one TAB per
  // level), content type 1. 0; -1 when it does not fit in the body.
  int Encode() override;
  // Framing and a complete body (-1 otherwise); the list becomes the "type"
  // elements of the root, in order (empty for a body that is not XML). The
  // bytes used.
  int Decode(const char* text, int32_t length) override;
};
