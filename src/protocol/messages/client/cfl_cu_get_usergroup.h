// "cuGetUserGroups" (48): the groups of a user. The answer lists the group
// ids under "groups", one "groupid" element each, at most 32.
#pragma once

#include "protocol/cfl_message_shape.h"

class CFLCUGetUsergroupRequest final : public CFLFormRequest<CFLCUGetUsergroupRequest, 48> {
 public:
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

class CFLCUGetUsergroupResponse final : public CFLFramingResponse<48> {
 public:
  static constexpr uint32_t kMaxGroups = 32;

  uint32_t m_count = 0;  // never above kMaxGroups
  uint32_t m_groupid[kMaxGroups] = {};

  // The XML answer with the first m_count ids (at most kMaxGroups). 0, or
  // -1 when it does not fit.
  int Encode() override;
  // -1 for a bad message, a body that is not XML or has no root "body";
  // -2 while a body below 8192 bytes is incomplete. Without "groups" the
  // count is 0; ids past the 32nd are ignored. The bytes used.
  int Decode(const char* text, int32_t length) override;
};
